#include "core/files.h"
#include "tests/support/fifo.h"
#include "tests/support/temp-dir.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sys/socket.h>
#include <sys/un.h>

namespace hlv {
namespace {

namespace fs = std::filesystem;

std::string FileText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(Files, ReadFileBytesReportsMissingFilesWithTheirPath) {
    test::TempDir dir;
    std::vector<std::uint8_t> bytes;
    std::string error;
    EXPECT_FALSE(ReadFileBytes(dir / "n\xC3\xA4me.hvp", bytes, error));
    EXPECT_EQ(error, "Failed to open file: " + (dir / "n\xC3\xA4me.hvp").string());
}

TEST(Files, ReadFileBytesReadsEmptyAndBinaryFiles) {
    test::TempDir dir;
    std::string error;
    const std::uint8_t data[] = {0, 1, 0xFF, 0x80, 0};
    ASSERT_TRUE(WriteFileBytes(dir / "a.bin", data, sizeof data, error)) << error;
    ASSERT_TRUE(WriteFileBytes(dir / "empty.bin", data, 0, error)) << error;
    std::vector<std::uint8_t> bytes{9};
    ASSERT_TRUE(ReadFileBytes(dir / "a.bin", bytes, error));
    EXPECT_EQ(bytes, std::vector<std::uint8_t>(data, data + sizeof data));
    ASSERT_TRUE(ReadFileBytes(dir / "empty.bin", bytes, error));
    EXPECT_TRUE(bytes.empty());
}

TEST(Files, ReadFileBytesRefusesFilesAboveTheCap) {
    test::TempDir dir;
    const fs::path big = dir / "big.bin";
    { std::ofstream(big, std::ios::binary); }
    fs::resize_file(big, kMaxReadFileBytes + 1); // sparse: costs no disk
    std::vector<std::uint8_t> bytes;
    std::string error;
    EXPECT_FALSE(ReadFileBytes(big, bytes, error));
    EXPECT_EQ(error, "File too large: " + big.string());
}

TEST(Files, WriteFileBytesCreatesParentsAndReportsUnwritableTargets) {
    test::TempDir dir;
    std::string error;
    ASSERT_TRUE(WriteFileBytes(dir / "x" / "y" / "z.txt", "hi", 2, error)) << error;
    EXPECT_EQ(FileText(dir / "x" / "y" / "z.txt"), "hi");
    // A file where the parent folder should be.
    EXPECT_FALSE(WriteFileBytes(dir / "x" / "y" / "z.txt" / "w.txt", "hi", 2, error));
    EXPECT_EQ(error, "Failed to create destination folder: " + (dir / "x" / "y" / "z.txt").string());
    // A folder where the file should be.
    EXPECT_FALSE(WriteFileBytes(dir / "x", "hi", 2, error));
    EXPECT_EQ(error, "Failed to open file for writing: " + (dir / "x").string());
}

TEST(Files, WriteJsonFileUsesTwoBlanksKeepsUtf8AndEndsInOneLineFeed) {
    test::TempDir dir;
    std::string error;
    const nlohmann::json doc = {{"b", 1}, {"a", {{"name", "Flöte"}}}};
    ASSERT_TRUE(WriteJsonFile(dir / "doc.json", doc, error)) << error;
    EXPECT_EQ(FileText(dir / "doc.json"), "{\n  \"a\": {\n    \"name\": \"Flöte\"\n  },\n  \"b\": 1\n}\n");
    nlohmann::json back;
    ASSERT_TRUE(ReadJsonFile(dir / "doc.json", back, error)) << error;
    EXPECT_EQ(back, doc);
}

TEST(Files, WriteJsonFileRefusesInvalidUtf8WithoutThrowing) {
    test::TempDir dir;
    std::string error;
    const nlohmann::json doc = {{"name", std::string("bad \xC3\x28 text")}};
    EXPECT_FALSE(WriteJsonFile(dir / "doc.json", doc, error));
    EXPECT_NE(error.find("not valid UTF-8"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "doc.json"));
}

TEST(Files, ReadJsonFileRejectsBrokenTextAndComments) {
    test::TempDir dir;
    std::string error;
    for (const std::string text : {"{\"a\": ", "{\"a\": 1} // c", "/* c */ {}", ""}) {
        ASSERT_TRUE(WriteFileBytes(dir / "bad.json", text.data(), text.size(), error));
        nlohmann::json json = 5;
        EXPECT_FALSE(ReadJsonFile(dir / "bad.json", json, error)) << text;
        EXPECT_EQ(error, "Failed to parse JSON: " + (dir / "bad.json").string());
        EXPECT_EQ(json, 5);
    }
}

TEST(Files, ReadJsonFileRefusesDeepDocumentsWithTheReason) {
    test::TempDir dir;
    std::string error;
    const std::string deep = R"({"patch":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
    ASSERT_TRUE(WriteFileBytes(dir / "deep.hvp", deep.data(), deep.size(), error)) << error;
    nlohmann::json json = 5;
    EXPECT_FALSE(ReadJsonFile(dir / "deep.hvp", json, error));
    EXPECT_EQ(error, "Failed to parse JSON: " + (dir / "deep.hvp").string() + " (nested deeper than 64 levels)");
    EXPECT_EQ(json, 5);
}

TEST(Files, WriteFileBytesReplacesTheFileWholeAndLeavesNothingBeside) {
    test::TempDir dir;
    std::string error;
    const std::string longer(100000, 'L');
    ASSERT_TRUE(WriteFileBytes(dir / "p.hvp", longer.data(), longer.size(), error)) << error;
    // The old file is replaced, not written over: a reader holding it keeps the old bytes.
    std::ifstream held(dir / "p.hvp", std::ios::binary);
    ASSERT_TRUE(WriteFileBytes(dir / "p.hvp", "short", 5, error)) << error;
    EXPECT_EQ(FileText(dir / "p.hvp"), "short");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(held), {}), longer);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.Path())) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"p.hvp"});
}

TEST(Files, WriteFileBytesWritesThroughALinkAndKeepsIt) {
    test::TempDir dir;
    fs::create_directories(dir / "elsewhere");
    std::ofstream(dir / "elsewhere" / "Real.hvp") << "old";
    fs::create_symlink(dir / "elsewhere" / "Real.hvp", dir / "Link.hvp");
    std::string error;
    ASSERT_TRUE(WriteFileBytes(dir / "Link.hvp", "new", 3, error)) << error;
    EXPECT_TRUE(fs::is_symlink(dir / "Link.hvp"));
    EXPECT_EQ(FileText(dir / "elsewhere" / "Real.hvp"), "new");
}

TEST(Files, JsonIntegerMemberTakesOnlyIntegersInRange) {
    const auto doc = nlohmann::json::parse(R"({"five": 5, "neg": -3, "float": 5.0, "frac": 3.7, "str": "5",
        "big": 4294967301, "huge": 18446744073709551615, "min": -9223372036854775808, "top": 127})");
    struct Case {
        const char* name;
        int lo, hi;
        std::optional<int> expected;
    };
    for (const Case c : {Case{"five", 0, 127, 5}, Case{"neg", -5, 5, -3}, Case{"neg", 0, 5, std::nullopt},
                         Case{"float", 0, 127, std::nullopt}, Case{"frac", 0, 127, std::nullopt},
                         Case{"str", 0, 127, std::nullopt}, Case{"big", 0, 395, std::nullopt},
                         Case{"big", INT_MIN, INT_MAX, std::nullopt}, Case{"huge", INT_MIN, INT_MAX, std::nullopt},
                         Case{"min", INT_MIN, INT_MAX, std::nullopt}, Case{"top", 0, 127, 127},
                         Case{"top", 0, 126, std::nullopt}, Case{"five", -10, -1, std::nullopt},
                         Case{"none", 0, 127, std::nullopt}}) {
        EXPECT_EQ(JsonIntegerMember(doc, c.name, c.lo, c.hi), c.expected) << c.name << " in " << c.lo << ".." << c.hi;
    }
    EXPECT_EQ(JsonIntegerMember(nlohmann::json::array({5}), "five", 0, 9), std::nullopt);
}

TEST(Files, JsonMemberLookupsNeverThrowOrInsert) {
    const nlohmann::json doc = {{"obj", {{"k", 1}}}, {"num", 3}, {"str", "s"}};
    EXPECT_EQ(JsonObjectMember(doc, "obj"), nlohmann::json({{"k", 1}}));
    EXPECT_EQ(&JsonObjectMember(doc, "obj"), &doc["obj"]); // read in place, not copied
    EXPECT_EQ(JsonObjectMember(doc, "num"), nlohmann::json::object());
    EXPECT_EQ(JsonObjectMember(doc, "none"), nlohmann::json::object());
    EXPECT_EQ(JsonObjectMember(nlohmann::json::array(), "obj"), nlohmann::json::object());
    EXPECT_EQ(JsonStringMember(doc, "str", "f"), "s");
    EXPECT_EQ(JsonStringMember(doc, "num", "f"), "f");
    EXPECT_EQ(JsonStringMember(nlohmann::json(), "str", "f"), "f");
    EXPECT_EQ(doc.size(), 3u);
}

TEST(Files, PathIsInsideKeepsPathsInTheirFolder) {
    test::TempDir dir;
    const fs::path root = dir / "lib";
    fs::create_directories(root / "d");
    fs::create_directories(dir / "libx");
    fs::create_symlink(dir.Path(), root / "escape");
    struct Case {
        fs::path path;
        bool inside;
        fs::path relative;
    };
    for (const Case& c : {Case{root / "d", true, "d"}, Case{root / "d" / "new.hvp", true, "d/new.hvp"},
                          Case{root, true, "."}, Case{dir / "libx", false, ""}, Case{dir.Path(), false, ""},
                          Case{root / ".." / "libx" / "a.hvp", false, ""},
                          Case{root / "escape" / "libx", false, ""}}) {
        fs::path rel;
        EXPECT_EQ(PathIsInside(c.path, root, rel), c.inside) << c.path;
        if (c.inside) {
            EXPECT_EQ(rel, c.relative) << c.path;
        }
    }
}

TEST(Files, FoldersFollowXdgVariables) {
    test::TempDir dir;
    setenv("XDG_CONFIG_HOME", (dir / "cfg").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    EXPECT_EQ(SettingsFolder(), dir / "cfg" / "Halvora");
    EXPECT_EQ(LocalDataFolder(), dir / "data" / "Halvora");
    fs::create_directories(dir / "cfg");
    std::ofstream(dir / "cfg" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"" << (dir / "docs").string() << "\"\n";
    EXPECT_EQ(DocumentsFolder(), dir / "docs");
    EXPECT_EQ(LibraryRoot(), dir / "docs" / "Halvora");
    EXPECT_TRUE(fs::is_directory(dir / "docs" / "Halvora"));
    // A relative XDG value is not valid and falls back to the home folder.
    setenv("XDG_CONFIG_HOME", "relative", 1);
    EXPECT_EQ(SettingsFolder().filename(), "Halvora");
    EXPECT_EQ(SettingsFolder().parent_path().filename(), ".config");
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");
}

TEST(Files, SystemErrorTextGivesFixedTextsForPortableCodesAndTheSystemsOtherwise) {
    struct Case {
        std::error_code code;
        const char* text;
    };
    for (const Case& c : {Case{std::make_error_code(std::errc::no_such_file_or_directory), "no such file or directory"},
                          Case{std::make_error_code(std::errc::io_error), "io error"},
                          Case{std::make_error_code(std::errc::file_exists), "file exists"},
                          Case{std::make_error_code(std::errc::not_a_directory), "not a directory"},
                          Case{std::make_error_code(std::errc::is_a_directory), "is a directory"},
                          Case{std::make_error_code(std::errc::invalid_argument), "invalid argument"},
                          // Other portable codes keep their category's message.
                          Case{std::make_error_code(std::errc::permission_denied), "Permission denied"},
                          // The system's own codes keep the system's text, even for the same number.
                          Case{std::error_code(ENOENT, std::system_category()), "No such file or directory"},
                          Case{std::error_code(EEXIST, std::system_category()), "File exists"}}) {
        EXPECT_EQ(SystemErrorText(c.code), c.text) << c.code.message();
    }
}

TEST(Files, DumpJsonPrettyIndentsByTwoAndReplacesInvalidUtf8) {
    const nlohmann::json doc = {{"b", 1}, {"a", std::string("x\xff")}};
    EXPECT_EQ(DumpJsonPretty(doc), "{\n  \"a\": \"x\xef\xbf\xbd\",\n  \"b\": 1\n}\n");
}

} // namespace
} // namespace hlv

namespace hlv {
namespace {
TEST(Files, ReadingAFolderFailsAsAnUnopenableFile) {
    test::TempDir dir;
    std::vector<std::uint8_t> bytes;
    std::string error;
    EXPECT_FALSE(ReadFileBytes(dir.Path(), bytes, error));
    EXPECT_EQ(error, "Failed to open file: " + dir.Path().string());
    nlohmann::json json;
    EXPECT_FALSE(ReadJsonFile(dir.Path(), json, error));
}
} // namespace
} // namespace hlv

namespace hlv {
namespace {
// Whatever is not a regular file is refused at once: opening a FIFO for reading would wait for
// a writer for ever, and reading a device never ends.
TEST(Files, ReadingAFifoASocketOrADeviceIsRefusedAtOnce) {
    test::TempDir dir;
    test::Fifo fifo(dir / "Pipe.hvp");
    ASSERT_TRUE(fifo.Made());
    const fs::path socketPath = dir / "Socket.hvp";
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    fs::create_symlink(fifo.Path(), dir / "Link.hvp");

    for (const fs::path& path : {fifo.Path(), socketPath, dir / "Link.hvp", fs::path("/dev/zero")}) {
        SCOPED_TRACE(path.string());
        std::vector<std::uint8_t> bytes;
        nlohmann::json json;
        std::string error, jsonError;
        EXPECT_TRUE(test::ReturnsWithoutWaiting(fifo, [&] {
            EXPECT_FALSE(ReadFileBytes(path, bytes, error));
            EXPECT_FALSE(ReadJsonFile(path, json, jsonError));
        }));
        EXPECT_EQ(error, "Failed to open file: " + path.string() + " (not a regular file)");
        EXPECT_EQ(jsonError, error);
    }
    ::close(sock);
}

TEST(Files, ValidUtf8IsTheStrictForm) {
    for (const char* text : {"", "plain", "n\xC3\xA4me", "\xE2\x82\xAC", "\xF0\x9F\x8E\xB9", "\xEF\xBF\xBF",
                             "\xF4\x8F\xBF\xBF"}) {
        EXPECT_TRUE(IsValidUtf8(text)) << text;
    }
    // Latin-1, a cut sequence, overlong forms, a surrogate, past U+10FFFF, a stray continuation.
    for (const char* text : {"n\xE4me", "\xC3", "\xE2\x82", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80",
                             "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\x80", "ok\xFF"}) {
        EXPECT_FALSE(IsValidUtf8(text)) << text;
    }
}
} // namespace
} // namespace hlv
