#include "ProfileStore.h"

#include <optional>
#include <sys/stat.h>

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QVariant>

#include "FileSystem.h"
#include "PathParts.h"

namespace platform {

namespace {

constexpr const char* kOrganisation = "Ostrowane";

QString KeyOf(const std::string& name)
{
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

std::string& StoredApplicationName()
{
    static std::string name = ProfileStore::ApplicationNameOf(ExecutablePath());
    return name;
}

// What tells one version of a file from another: its size and modification time.
struct FileStamp
{
    long long size;
    long long seconds;
    long long nanoseconds;
    bool operator==(const FileStamp&) const = default;
};

std::optional<FileStamp> StampOf(const std::string& path)
{
    struct stat info = {};
    if (::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return FileStamp {info.st_size, info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
}

} // namespace

std::string ProfileStore::ApplicationNameOf(const std::string& executablePath)
{
    std::string name = PathParts::Split(executablePath).fname;
    return name.empty() ? std::string("zobrel") : name;
}

void ProfileStore::SetApplicationName(std::string name)
{
    StoredApplicationName() = std::move(name);
}

const std::string& ProfileStore::ApplicationName()
{
    return StoredApplicationName();
}

std::map<std::string, ProfileStore::Value>& ProfileStore::Pins()
{
    static std::map<std::string, Value> pins;
    return pins;
}

const ProfileStore::Value* ProfileStore::PinOf(const std::string& name)
{
    const auto& pins = Pins();
    const auto found = pins.find(name);
    return found == pins.end() ? nullptr : &found->second;
}

void ProfileStore::Pin(const std::string& name, Value value)
{
    Pins()[name] = std::move(value);
}

void ProfileStore::ClearPins()
{
    Pins().clear();
}

ProfileStore::ProfileStore()
    : m_settings(std::make_unique<QSettings>(
        QSettings::NativeFormat, QSettings::UserScope, QString::fromLatin1(kOrganisation), KeyOf(ApplicationName())))
    , m_usable(false)
{
    // The store is read on first use, and only then does its status tell whether it could be. Qt
    // keeps a file it has read and reads it again only once it changes, and only that reading
    // reports a broken file: so a file found broken is remembered as such until it changes.
    m_settings->contains(KeyOf(ApplicationName()));
    static std::optional<FileStamp> brokenFile;
    const std::optional<FileStamp> stamp = StampOf(m_settings->fileName().toStdString());
    if (m_settings->status() != QSettings::NoError) {
        brokenFile = stamp;
    }
    m_usable = m_settings->status() == QSettings::NoError && !(brokenFile && brokenFile == stamp);
}

ProfileStore::~ProfileStore() = default;

int ProfileStore::GetInt(const std::string& name, int defaultValue) const
{
    if (const Value* pinned = PinOf(name)) {
        if (const int* value = std::get_if<int>(pinned)) {
            return *value;
        }
    }
    if (!m_usable) {
        return defaultValue;
    }
    const QVariant stored = m_settings->value(KeyOf(name));
    bool ok = false;
    const int value = stored.toInt(&ok);
    return stored.isValid() && ok ? value : defaultValue;
}

// Paths are bytes: text that is valid UTF-8 is stored as a string, anything else as raw bytes,
// so that no byte of a folder name is lost on the way through the store.
std::string ProfileStore::GetString(const std::string& name, const std::string& defaultValue) const
{
    if (const Value* pinned = PinOf(name)) {
        if (const std::string* value = std::get_if<std::string>(pinned)) {
            return *value;
        }
    }
    const QVariant stored = m_usable ? m_settings->value(KeyOf(name)) : QVariant();
    if (!stored.isValid()) {
        return defaultValue;
    }
    if (stored.typeId() == QMetaType::QByteArray) {
        return stored.toByteArray().toStdString();
    }
    if (!stored.canConvert<QString>()) {
        return defaultValue;
    }
    return stored.toString().toStdString();
}

// A value that already stands in the store as it would be written is not written again, so that
// reading the settings, which writes them back, does not rewrite the file every time.
void ProfileStore::WriteInt(const std::string& name, int value)
{
    if (PinOf(name) != nullptr || !m_usable) {
        return;
    }
    const QVariant stored = m_settings->value(KeyOf(name));
    if (stored.typeId() != QMetaType::QByteArray && stored.toString() == QString::number(value)) {
        return;
    }
    m_settings->setValue(KeyOf(name), value);
}

void ProfileStore::WriteString(const std::string& name, const std::string& value)
{
    if (PinOf(name) != nullptr || !m_usable) {
        return;
    }
    const QByteArray bytes(value.data(), static_cast<qsizetype>(value.size()));
    const QString text = QString::fromUtf8(bytes);
    const QVariant stored = m_settings->value(KeyOf(name));
    if (text.toUtf8() == bytes) {
        if (stored.typeId() != QMetaType::QString || stored.toString() != text) {
            m_settings->setValue(KeyOf(name), text);
        }
    } else if (stored.typeId() != QMetaType::QByteArray || stored.toByteArray() != bytes) {
        m_settings->setValue(KeyOf(name), bytes);
    }
}

std::string ProfileStore::Location() const
{
    return m_settings->fileName().toStdString();
}

} // namespace platform
