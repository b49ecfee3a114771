// Logger; see logger.h. Formatting happens before the lock, so lines never interleave and
// the lock covers only the lazy open, the write and the flush.
#include "core/logger.h"

#include "platform/folders.h"

#include <chrono>
#include <cstdarg>
#include <ctime>
#include <new>

namespace hlv {

void LogTimestamp(char* buf, std::size_t size) {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count();
    const std::time_t secs = static_cast<std::time_t>(ms / 1000);
    std::tm local{};
    localtime_r(&secs, &local);
    std::snprintf(buf, size, "%02d:%02d:%02d.%03lld", local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<long long>(ms % 1000));
}

namespace {

Logger* gModuleLogger = nullptr;

// Room for a text of kLogLineBytes - 1 bytes with every byte escaped as "\xNN".
constexpr std::size_t kEscapedLineBytes = 4 * (kLogLineBytes - 1) + 1;

// Copies `text` with its control characters (below 0x20, and 0x7F) escaped, so a path or name
// that holds a line break cannot split an entry or pass for one of its own; other bytes, UTF-8
// included, stay as they are.
void EscapeControls(const char* text, char* out, std::size_t size) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::size_t n = 0;
    for (const char* p = text; *p != '\0' && n + 5 <= size; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c != 0x7F) {
            out[n++] = static_cast<char>(c);
            continue;
        }
        out[n++] = '\\';
        if (c == '\n') {
            out[n++] = 'n';
        } else if (c == '\r') {
            out[n++] = 'r';
        } else if (c == '\t') {
            out[n++] = 't';
        } else {
            out[n++] = 'x';
            out[n++] = kHex[c >> 4];
            out[n++] = kHex[c & 0xF];
        }
    }
    out[n] = '\0';
}

// Closes the module logger's file when the module is unloaded or the program ends. Made as the
// module loads, so it goes after the function statics that may still log as they go.
struct ModuleLoggerCloser {
    ~ModuleLoggerCloser() {
        if (gModuleLogger != nullptr) gModuleLogger->Close();
    }
} gModuleLoggerCloser;

} // namespace

Logger& Logger::Instance() {
    // Never destroyed: threads a host never stopped (an instance it did not terminate) and
    // destructors that run late at exit still log, after the closer above has closed the file.
    // In storage of its own, so an unloaded module leaves nothing on the heap.
    alignas(Logger) static unsigned char storage[sizeof(Logger)];
    static Logger* const instance = [] {
        gModuleLogger = new (storage) Logger([] { return platform::PrivateTempFolder(); });
        return gModuleLogger;
    }();
    return *instance;
}

Logger::Logger(FolderSource folder) : mFolder(std::move(folder)) {}

Logger::~Logger() {
    Close();
}

void Logger::Close() {
    std::lock_guard<std::mutex> lock(mMutex);
    if (mFile != nullptr) std::fclose(mFile);
    mFile = nullptr;
    mClosed = true;
    std::filesystem::path().swap(mPath);
}

void Logger::Print(const char* format, ...) {
    char formatted[kLogLineBytes];
    va_list args;
    va_start(args, format);
    std::vsnprintf(formatted, sizeof formatted, format, args);
    va_end(args);
    char text[kEscapedLineBytes];
    EscapeControls(formatted, text, sizeof text);

    char stamp[64];
    LogTimestamp(stamp, sizeof stamp);

    std::lock_guard<std::mutex> lock(mMutex);
    if (mListener) mListener(text);
    if (mClosed) {
        // Closed for good: the line is appended with a stream of its own, opened and closed
        // here, so nothing stays open or allocated.
        const std::filesystem::path folder = mFolder ? mFolder() : std::filesystem::path();
        if (folder.empty()) return;
        if (std::FILE* late = std::fopen((folder / kLogFileName).c_str(), "ae")) {
            std::fprintf(late, "[%s] %s\n", stamp, text);
            std::fclose(late);
        }
        return;
    }
    if (mFile == nullptr) Open();
    if (mFile == nullptr) return;
    std::fprintf(mFile, "[%s] %s\n", stamp, text);
    std::fflush(mFile);
}

void Logger::Open() {
    const std::filesystem::path folder = mFolder ? mFolder() : std::filesystem::path();
    if (folder.empty()) return;
    const auto path = folder / kLogFileName;
    const auto prev = folder / kPrevLogFileName;
    std::error_code ec;
    std::filesystem::remove(prev, ec);
    std::filesystem::rename(path, prev, ec);
    mFile = std::fopen(path.c_str(), "we"); // close-on-exec: launched programs don't inherit it
    if (mFile == nullptr) return;
    mPath = path;
    char stamp[64];
    LogTimestamp(stamp, sizeof stamp);
    char shown[kEscapedLineBytes];
    EscapeControls(path.c_str(), shown, sizeof shown);
    std::fprintf(mFile, "[%s] ===== Halvora logger opened (%s) =====\n", stamp, shown);
    std::fflush(mFile);
}

void Logger::SetListener(Listener listener) {
    std::lock_guard<std::mutex> lock(mMutex);
    mListener = std::move(listener);
}

std::filesystem::path Logger::Path() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mPath;
}

bool Logger::IsOpen() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mFile != nullptr;
}

} // namespace hlv
