// The module's plain-text diagnostic log: "halvora.log" in the temporary folder, with the
// previous run's file kept as "halvora-prev.log". One line per message, no levels.
#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

namespace hlv {

inline constexpr const char* kLogFileName = "halvora.log";
inline constexpr const char* kPrevLogFileName = "halvora-prev.log";
inline constexpr std::size_t kLogLineBytes = 1024; // formatted text is cut at 1023 bytes

// Local time of day of the system clock as "hh:mm:ss.mmm" into buf (64 bytes suffice).
void LogTimestamp(char* buf, std::size_t size);

class Logger {
public:
    // Where the log goes; asked anew at every open attempt. Empty means no usable folder.
    using FolderSource = std::function<std::filesystem::path()>;

    // The module's logger, created closed on first use.
    static Logger& Instance();

    // A logger of its own with a given folder source (tests; the module uses Instance()).
    explicit Logger(FolderSource folder);
    ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    // printf-style; cut at 1023 bytes, then its control characters written as "\n", "\r", "\t"
    // or "\xNN", so every message is one line; never reports an error. Not for the audio thread.
    void Print(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Also hands every formatted text (escaped, without time stamp) to a listener; empty to stop.
    // Tests use it to see the lines a component writes.
    using Listener = std::function<void(const std::string& text)>;
    void SetListener(Listener listener);

    std::filesystem::path Path() const;
    bool IsOpen() const;
    // Closes the file for good: each later line is appended by a stream of its own. The module
    // logger is closed so as the module is unloaded or the program ends.
    void Close();

private:
    void Open(); // mutex held

    FolderSource mFolder;
    mutable std::mutex mMutex;
    std::FILE* mFile = nullptr;
    bool mClosed = false;
    Listener mListener;
    std::filesystem::path mPath;
};

} // namespace hlv

// Shorthand used throughout the program.
#define HLV_LOG(...) ::hlv::Logger::Instance().Print(__VA_ARGS__)
