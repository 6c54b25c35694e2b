#pragma once

// The menus name the numbered files by their list names.
#include "data/ListName.h"
