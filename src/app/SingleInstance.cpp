#include "app/SingleInstance.h"

#include "app/NamedMutex.h"

TSingleInstance::TSingleInstance(const QString &name) : FMutex(CreateNamedMutex(name))
{
    FPath = FMutex->Location();
    FAlreadyRunning = FMutex->AlreadyExisted();
}

TSingleInstance::~TSingleInstance() = default;
