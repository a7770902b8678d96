#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

class QSettings;
class QVariant;

namespace platform {

// The user's profile: named integer and string values directly in the application's key under the
// maker's organisation "Ostrowane", in the registry on Windows and in
// ~/.config/Ostrowane/<application>.conf elsewhere (read line by line, ConfFile). Each object is one
// open view of the store; what it writes is stored when the object goes. Each value is read on its
// own: a line that cannot be read changes no other value, and a file holding such lines is kept as
// <application>.conf.bak before it is first written. A store that cannot be read at all gives the
// defaults and is never written over in this run: once one read of it failed, no later view reads
// or writes it either (the class library keeps what it read of a file and would take the failed
// read for an empty file).
class ProfileStore
{
public:
    using Value = std::variant<int, std::string>;

    // The application name: the running executable's file name without folder and extension.
    static std::string ApplicationNameOf(const std::string& executablePath);
    static void SetApplicationName(std::string name);
    static const std::string& ApplicationName();

    // Pins a value for the rest of this run: reads give the pinned value and writes of it are
    // dropped, so that a one-off override never reaches the stored settings.
    static void Pin(const std::string& name, Value value);
    static void ClearPins();

    // Why the store could not be read in this run (the reason from the system), or nothing.
    static const std::optional<std::string>& ReadFailure();
    // For tests that fail a read on purpose and go on in the same process.
    static void ForgetReadFailure();

    ProfileStore();
    ~ProfileStore();
    ProfileStore(const ProfileStore&) = delete;
    ProfileStore& operator=(const ProfileStore&) = delete;

    // A value that is missing, or that cannot be read as its kind, gives the default.
    int GetInt(const std::string& name, int defaultValue) const;
    std::string GetString(const std::string& name, const std::string& defaultValue) const;

    // True when the store holds a value of that name (pinned values do not count).
    bool Has(const std::string& name) const;

    void WriteInt(const std::string& name, int value);
    void WriteString(const std::string& name, const std::string& value);

    // Stores what was written now. False when it could not be stored: the file then stays as it
    // was, whole (a full disk never leaves it empty or cut short).
    bool Sync();

    // A lock file that no running program holds (left by a save that was killed, empty or not) is
    // removed, so that the next save does not wait for it to grow old. True when it was.
    static bool TakeOverStaleLock(const std::string& lockPath);

    // Where the values are kept, for messages and documentation.
    std::string Location() const;

    // The store itself, for tests that look at it or write it as a user would.
    static std::unique_ptr<QSettings> OpenStore();

private:
    static std::map<std::string, Value>& Pins();
    static const Value* PinOf(const std::string& name);
    static std::optional<std::string>& StoredReadFailure();
    std::string WhyUnreadable() const;
    void BackUpBrokenFile();

    std::unique_ptr<QSettings> m_settings;
    bool m_usable;                              // the store could be read
    bool m_written = false;                     // a value was written: the next sync stores the file, under its lock
    std::map<std::string, QVariant> m_previous; // what each stood at before, invalid when none
    void Remember(const std::string& name, const QVariant& stored);
    void TakeBackWrites();
};

} // namespace platform
