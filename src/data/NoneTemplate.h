#pragma once

#include <QString>
#include <optional>

// Fills the description template of an unknown key with up to three "%d"
// (scan code, virtual-key code, extended flag, in this order) and "%%".
// Any other use of "%" makes the template a faulty one: nullopt, and the
// caller logs the template as it stands.
std::optional<QString> FillNoneTemplate(const QString &templ, int scanCode, int vkCode, int extended);
