#include "ProfileStore.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <unistd.h>

#include <QByteArray>
#include <QFileDevice>
#include <QIODevice>
#include <QSettings>
#include <QString>
#include <QVariant>

#include "ConfFile.h"
#include "FileError.h"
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

// Why the last read of the file failed, as the file device said.
thread_local std::string g_readError;

// The whole file, read here with every read checked: the class library takes a read that fails
// after a short one for the end of the file (a bad sector in mid-file would give the defaults for
// all that follows it, and then write them over the file).
std::optional<std::string> WholeConf(QIODevice& device)
{
    auto* file = qobject_cast<QFileDevice*>(&device);
    if (file == nullptr || file->handle() < 0) {
        const QByteArray bytes = device.readAll();
        return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
    }
    std::string text;
    if (const int error = ReadWholeDescriptor(file->handle(), 16 << 20, text); error != 0) {
        g_readError = ErrorText(error);
        return std::nullopt;
    }
    return text;
}

bool ReadConf(QIODevice& device, QSettings::SettingsMap& map)
{
    const std::optional<std::string> whole = WholeConf(device);
    if (!whole) {
        return false;
    }
    for (const auto& [name, value] : ConfFile::Parse(*whole).values) {
        const QString key = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
        if (value.index() == ConfFile::kBytes) {
            const std::string& raw = std::get<ConfFile::kBytes>(value);
            map.insert(key, QByteArray(raw.data(), static_cast<qsizetype>(raw.size())));
        } else {
            const std::string& text = std::get<ConfFile::kText>(value);
            map.insert(key, QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
        }
    }
    return true; // a line that cannot be read costs only itself
}

bool WriteConf(QIODevice& device, const QSettings::SettingsMap& map)
{
    std::map<std::string, ConfFile::Value> values;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (it.value().typeId() == QMetaType::QByteArray) {
            values.emplace(it.key().toStdString(),
                ConfFile::Value(std::in_place_index<ConfFile::kBytes>, it.value().toByteArray().toStdString()));
        } else {
            values.emplace(it.key().toStdString(),
                ConfFile::Value(std::in_place_index<ConfFile::kText>, it.value().toString().toStdString()));
        }
    }
    const std::string text = ConfFile::Write(values);
    if (device.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) {
        return false;
    }
    // The store renames its temporary over the settings unless this says no: every byte must be
    // on the disk first, or a full disk leaves the settings empty or cut short.
    auto* file = qobject_cast<QFileDevice*>(&device);
    return file == nullptr || (file->flush() && file->error() == QFileDevice::NoError && ::fsync(file->handle()) == 0);
}

// The settings file in the form of ConfFile; on Windows the registry, as there is no file there.
QSettings::Format StoreFormat()
{
#ifdef Q_OS_WIN
    return QSettings::NativeFormat;
#else
    static const QSettings::Format format = QSettings::registerFormat(QStringLiteral("conf"), ReadConf, WriteConf);
    return format;
#endif
}

bool FlushFolderOf(const std::string& path)
{
    const std::string folder = std::filesystem::path(path).parent_path();
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool flushed = ::fsync(fd) == 0;
    return ::close(fd) == 0 && flushed;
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

// Saved atomically only: without it, a store that cannot make its temporary file (a full disk)
// writes the file in place and leaves it empty or cut short.
std::unique_ptr<QSettings> ProfileStore::OpenStore()
{
    g_readError.clear(); // the store may read the file as it opens
    auto settings = std::make_unique<QSettings>(
        StoreFormat(), QSettings::UserScope, QString::fromLatin1(kOrganisation), KeyOf(ApplicationName()));
    settings->setAtomicSyncRequired(true);
    return settings;
}

// A live holder of the store's lock file holds an flock on it as well, from the moment it made it
// (QLockFile does); a lock file that can be flocked belongs to nobody.
bool ProfileStore::TakeOverStaleLock(const std::string& lockPath)
{
    const int fd = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return false;
    }
    bool removed = false;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        removed = ::unlink(lockPath.c_str()) == 0;
    }
    ::close(fd);
    return removed;
}

std::optional<std::string>& ProfileStore::StoredReadFailure()
{
    static std::optional<std::string> failure;
    return failure;
}

const std::optional<std::string>& ProfileStore::ReadFailure()
{
    return StoredReadFailure();
}

void ProfileStore::ForgetReadFailure()
{
    StoredReadFailure().reset();
}

ProfileStore::ProfileStore()
    : m_settings(OpenStore())
    , m_usable(false)
{
    if (StoredReadFailure()) {
        return;
    }
    // The store is read on first use, and only then does its status tell whether it could be: a
    // file that cannot be read gives the defaults and is never written over.
    m_settings->contains(KeyOf(ApplicationName()));
    m_usable = m_settings->status() == QSettings::NoError;
    if (!m_usable) {
        StoredReadFailure() = WhyUnreadable();
    }
}

// The device's words for a read that failed; where the file could not be opened, the system's
// when asked again, since the class library keeps them to itself.
std::string ProfileStore::WhyUnreadable() const
{
    if (!g_readError.empty()) {
        return g_readError;
    }
    const std::string path = m_settings->fileName().toStdString();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return ErrorText(errno);
    }
    ::close(fd);
    return "it did not open";
}

// A file with lines that could not be read is kept beside the new one before it is first written,
// so that a hand edit that went wrong is not lost.
void ProfileStore::BackUpBrokenFile()
{
    if (m_written) {
        return;
    }
    m_written = true;
    const std::string path = m_settings->fileName().toStdString();
    // A file that cannot be read now is kept too: whether it has such lines cannot be told.
    const std::optional<std::string> text = ReadSmallFile(path, 16 << 20);
    if (Exists(path) && (!text || ConfFile::Parse(*text).hasBrokenLines)) {
        std::error_code error;
        std::filesystem::copy_file(path, path + ".bak", std::filesystem::copy_options::overwrite_existing, error);
    }
}

ProfileStore::~ProfileStore()
{
    Sync();
}

bool ProfileStore::Sync()
{
    if (!m_usable) {
        return false;
    }
#ifndef Q_OS_WIN
    // The store takes its lock only to write; a store that only read has no lock to wait for.
    if (m_written) {
        TakeOverStaleLock(m_settings->fileName().toStdString() + ".lock");
    }
#endif
    m_settings->sync();
    if (m_settings->status() != QSettings::NoError) {
        TakeBackWrites();
        return false;
    }
    // The rename that put the new file in place reaches the disk with its folder; until it has,
    // the settings are not saved. A folder that cannot be flushed gets the old values back, so
    // that the file holds what the user is told it holds.
    if (m_written && !FlushFolderOf(m_settings->fileName().toStdString())) {
        TakeBackWrites();
        m_settings->sync();
        return false;
    }
    m_previous.clear(); // stored: nothing is pending any more
    m_written = false;
    return true;
}

// The class library writes what is pending again when it is closed, and says a sync failed also
// where a step on its way failed (a look at the file, its lock) but the file was written all the
// same: after a failed sync, what is pending is what the file held, so that the settings stay as
// they were, as the user is told.
void ProfileStore::TakeBackWrites()
{
    for (const auto& [name, stored] : m_previous) {
        if (stored.isValid()) {
            m_settings->setValue(KeyOf(name), stored);
        } else {
            m_settings->remove(KeyOf(name));
        }
    }
    m_previous.clear();
}

void ProfileStore::Remember(const std::string& name, const QVariant& stored)
{
    m_previous.try_emplace(name, stored);
}

bool ProfileStore::Has(const std::string& name) const
{
    return m_usable && m_settings->contains(KeyOf(name));
}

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
    BackUpBrokenFile();
    Remember(name, stored);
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
            BackUpBrokenFile();
            Remember(name, stored);
            m_settings->setValue(KeyOf(name), text);
        }
    } else if (stored.typeId() != QMetaType::QByteArray || stored.toByteArray() != bytes) {
        BackUpBrokenFile();
        Remember(name, stored);
        m_settings->setValue(KeyOf(name), bytes);
    }
}

std::string ProfileStore::Location() const
{
    return m_settings->fileName().toStdString();
}

} // namespace platform
