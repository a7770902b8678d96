#include "ScratchFolder.h"

#include "platform/FileSystem.h"

CScratchFolder::CScratchFolder(const std::string& beside)
{
    const size_t name = beside.rfind('/') + 1;
    m_path = beside.substr(0, name) + ".zobrel-image-" + beside.substr(name) + '/';
}

CScratchFolder::~CScratchFolder()
{
    if (m_owned) {
        Take();
        platform::RemoveDirectory(m_path);
    }
}

platform::ClearReport CScratchFolder::Take()
{
    m_owned = true;
    return platform::Exists(m_path) ? platform::DirectoryClearer::Clear(m_path) : platform::ClearReport {};
}
