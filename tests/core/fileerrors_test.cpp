// The words for a file that cannot be read, on either system: Windows'
// error codes worded as their errno twins, the device names Windows keeps
// refused like a FIFO, and a name outside the ANSI code page opened.
#include "core/fileerrors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/textfile.h"
#include "support/portable.h"

namespace corvelan {
namespace {

namespace fs = std::filesystem;

TEST(FileErrors, WindowsCodesShareTheirErrnoTwinsWords) {
    const struct {
        std::uint32_t code;
        int twin;
    } twins[] = {
        {2, ENOENT}, {3, ENOENT},  {5, EACCES},   {19, EROFS},          {39, ENOSPC},        {112, ENOSPC},
        {4, EMFILE}, {267, ENOTDIR}, {206, ENAMETOOLONG}, {1921, ELOOP}, {31, EIO},
    };
    for (const auto& t : twins) {
        EXPECT_EQ(WindowsErrorReason(t.code), SystemErrorReason(t.twin)) << t.code;
    }
#ifdef EDQUOT
    EXPECT_EQ(WindowsErrorReason(1295), SystemErrorReason(EDQUOT));
#endif
    // Windows' own, and a code without words of its own.
    EXPECT_EQ(WindowsErrorReason(32), "otro programa tiene el archivo abierto");
    EXPECT_EQ(WindowsErrorReason(21), "la unidad no está lista");
    EXPECT_EQ(WindowsErrorReason(123), "el nombre no es válido en Windows");
    EXPECT_EQ(WindowsErrorReason(999999), "error del sistema: código de Windows 999999");
}

TEST(FileErrors, WindowsDeviceNames) {
    for (const char* name : {"CON", "con", "Nul", "PRN", "aux", "COM1", "com9", "LPT1", "lpt9", "nul.toml",
                             "CON.tar.gz", "Com3.csv", "NUL.", "nul .txt", "AUX  "}) {
        EXPECT_TRUE(IsWindowsDeviceName(name)) << name;
    }
    for (const char* name : {"", "CO", "CONS", "console.toml", "COM0", "COM10", "LPT", "LPTX", "xcon", "nul_1.toml",
                             "señal.toml", ".con"}) {
        EXPECT_FALSE(IsWindowsDeviceName(name)) << name;
    }
}

class TextFileNames : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test::MakeTempDir("corvelan-names");
        ASSERT_FALSE(dir_.empty());
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(PathFromText(dir_), ec);
    }
    std::string dir_;
};

// A device's name is refused at once on Windows ("con" would wait for the
// keyboard); elsewhere it is a file like any other.
TEST_F(TextFileNames, ADeviceNameIsRefusedOnWindowsOnly) {
    std::string text, error;
    const std::string path = dir_ + "/con.toml";
    if (!test::kWindows) std::ofstream(path, std::ios::binary) << "x = 1\n";
    const bool read = LoadTextFile(PathFromText(path), 1024, "ejercicio", text, error);
    if (test::kWindows) {
        EXPECT_FALSE(read);
        EXPECT_EQ(error, path + ": es un nombre que Windows reserva para un dispositivo (CON, PRN, AUX, NUL, "
                                "COM1…COM9, LPT1…LPT9) y no se puede leer como ejercicio");
    } else {
        EXPECT_TRUE(read) << error;
        EXPECT_EQ(text, "x = 1\n");
    }
}

// Names outside the ANSI code page of a Windows in Spanish (1252) and inside
// it, taken from UTF-8 as the command line gives them.
TEST_F(TextFileNames, UnicodeNamesOpen) {
    for (const std::string name : {"\xCE\xA9mega.toml", "se\xC3\xB1" "al.toml", "\xE6\xB8\xA9\xE5\xBA\xA6.toml"}) {
        SCOPED_TRACE(name);
        const std::string path = dir_ + "/" + name;
        std::ofstream(PathFromText(path), std::ios::binary) << name;
        std::string text, error;
        EXPECT_TRUE(LoadTextFile(PathFromText(path), 1024, "ejercicio", text, error)) << error;
        EXPECT_EQ(text, name);
        EXPECT_EQ(PathText(PathFromText(path)), path);
        EXPECT_EQ(NotAFileReason(PathFromText(dir_ + "/no-" + name), "ejercicio"), "el archivo no existe");
    }
}

}  // namespace
}  // namespace corvelan
