#include "TestProfile.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include <QSettings>
#include <QString>

#include "platform/ProfileStore.h"

namespace TestProfile {

namespace {

std::unique_ptr<QSettings> Open()
{
    return platform::ProfileStore::OpenStore();
}

} // namespace

void UseTemporaryStore()
{
    std::string root = (std::filesystem::temp_directory_path() / "zobrel-profile-XXXXXX").string();
    if (::mkdtemp(root.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    // Both before the first QSettings: the store's folder is fixed when it is first used.
    ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    ::setenv("HOME", (root + "/home").c_str(), 1);
    std::filesystem::create_directories(root + "/home");
}

void Reset()
{
    platform::ProfileStore::ClearPins();
    platform::ProfileStore::ForgetReadFailure();
    auto settings = Open();
    settings->clear();
    settings->sync();
}

void ResetToPlainCopies()
{
    Reset();
    StoreRawInt("split into subdirs", 0);
    StoreRawInt("renumber method", 0);
}

std::string Raw(const std::string& name)
{
    return Open()->value(QString::fromStdString(name)).toString().toStdString();
}

bool Has(const std::string& name)
{
    return Open()->contains(QString::fromStdString(name));
}

void StoreRaw(const std::string& name, const std::string& text)
{
    Open()->setValue(QString::fromStdString(name), QString::fromStdString(text));
}

void StoreRawInt(const std::string& name, int value)
{
    Open()->setValue(QString::fromStdString(name), value);
}

} // namespace TestProfile
