#pragma once

#include <string>

// A small tmpfs mounted on a folder for one test: a real full disk or a real mount point. The
// mount lives in a mount namespace private to the test process, so that nothing outlives it.
// Where mounting is not allowed (no root), Mounted() is false and the test skips.
class TmpfsMount
{
public:
    TmpfsMount(const std::string& folder, size_t sizeInBytes, bool readOnly = false);
    ~TmpfsMount();
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    bool Mounted() const { return m_mounted; }

    // Moves the test process into a mount namespace of its own (once); false where not allowed.
    static bool EnterPrivateMountNamespace();

private:
    std::string m_folder;
    bool m_mounted = false;
};
