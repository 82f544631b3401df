#pragma once

#include <QString>

namespace quarvel {

// A shared library loaded at run time, unloaded when this object goes.
class SharedLibrary final
{
public:
    SharedLibrary() = default;
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Loads the library at `path`; false (with ErrorText()) when it cannot be loaded.
    bool Load(const QString& path);
    // Unloads it; symbols resolved before are invalid afterwards.
    void Unload();
    bool IsLoaded() const { return m_handle != nullptr; }
    // The address of an exported symbol, or nullptr when it is missing.
    void* Resolve(const char* symbol) const;
    QString ErrorText() const { return m_error; }

private:
    void* m_handle = nullptr;
    QString m_error;
};

} // namespace quarvel
