/*
 * Holds one dlopen handle: Load drops any earlier handle first and keeps dlerror's text on
 * failure; Resolve gives null until a load succeeds.
 */
#include "platform/SharedLibrary.h"

#include <QFile>

#include <dlfcn.h>

namespace quarvel {

SharedLibrary::~SharedLibrary()
{
    Unload();
}

bool SharedLibrary::Load(const QString& path)
{
    Unload();
    // RTLD_NOW binds every symbol at once, so a missing symbol fails the load here.
    m_handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (m_handle == nullptr) {
        const char* error = ::dlerror();
        m_error = QString::fromLocal8Bit(error != nullptr ? error : "unknown error");
    }
    return m_handle != nullptr;
}

void SharedLibrary::Unload()
{
    if (m_handle != nullptr)
        ::dlclose(m_handle);
    m_handle = nullptr;
}

void* SharedLibrary::Resolve(const char* symbol) const
{
    return m_handle != nullptr ? ::dlsym(m_handle, symbol) : nullptr;
}

} // namespace quarvel
