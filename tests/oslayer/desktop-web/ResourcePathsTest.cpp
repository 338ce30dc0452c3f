/*
 * Checks how URL-style names map to files in a resource library, and the helpers that guard the
 * desktop's browser access. The fixture builds a temporary machine with a library folder and a
 * file outside it. It also adds three links: one to that outside file, one to a file inside the
 * library, and one to the machine's root folder. resourceFile must decode the name, resolve it and
 * return a canonical path only when it ends at a file inside the library. The BrowserAccess tests
 * cover secrets, host and origin checks, request-origin headers, the private address file and the
 * token proof.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>

#include <gtest/gtest.h>

#include "BrowserAccess.h"
#include "ResourcePaths.h"
#include "support/TemporaryMachine.h"

namespace {

using os::desktop::web::resourceFile;

// Each test gets a fresh temporary machine, so the links made in SetUp never clash with an earlier
// run.
class ResourcePathsTest : public ::testing::Test {
protected:
    // lib/out.png and lib/up look like library entries but resolve outside it, while
    // lib/inside.png resolves to lib/shield.png. A check that looked only at the name's text would
    // accept all three.
    void SetUp() override {
        machine_.createFolder("lib/images");
        machine_.createFile("lib/shield.png", "png");
        machine_.createFile("lib/images/row.gif", "gif");
        machine_.createFile("secret.txt", "secret");
        std::filesystem::create_symlink(machine_.hostPath("secret.txt"), machine_.hostPath("lib/out.png"));
        std::filesystem::create_symlink(machine_.hostPath("lib/shield.png"), machine_.hostPath("lib/inside.png"));
        std::filesystem::create_directory_symlink(machine_.root(), machine_.hostPath("lib/up"));
    }

    // This is the host path as given, not canonicalised; the tests compare against canonical
    // results.
    std::filesystem::path library() const { return machine_.hostPath("lib"); }

    testsupport::TemporaryMachine machine_;
};

// Percent escapes are decoded before lookup, so images%2frow.gif reaches the subfolder and
// shi%65ld.png names shield.png.
TEST_F(ResourcePathsTest, NamesInsideTheLibraryAreItsFiles) {
    struct Case {
        const char* name;
        const char* file;
    } cases[] = {{"shield.png", "lib/shield.png"}, {"images/row.gif", "lib/images/row.gif"},
                 {"images%2frow.gif", "lib/images/row.gif"}, {"shi%65ld.png", "lib/shield.png"},
                 {"inside.png", "lib/shield.png"}};
    for (const Case& c : cases) {
        std::optional<std::filesystem::path> file = resourceFile(library(), c.name);
        ASSERT_TRUE(file) << c.name;
        // The expected path is canonical, so a link that stays inside, like inside.png, yields its
        // target lib/shield.png rather than the link itself.
        EXPECT_EQ(*file, std::filesystem::canonical(machine_.hostPath(c.file))) << c.name;
    }
}

TEST_F(ResourcePathsTest, NamesLeadingOutOrMalformedFindNothing) {
    // The refused names cover parent steps, whether written plainly or escaped in either case, and
    // backslashes, even an escaped one inside an otherwise valid name. They also cover absolute
    // paths, links resolving outside, "." and empty segments, folders with or without a trailing
    // slash, an escaped NUL, truncated or non-hex escapes, and a file that does not exist.
    for (const char* name : {"../secret.txt", "..%2fsecret.txt", "%2e%2e/secret.txt", "%2E%2E%2Fsecret.txt", "images/../../secret.txt",
                             "..\\secret.txt", "..%5csecret.txt", "images%5crow.gif", "/etc/passwd", "%2fetc%2fpasswd",
                             "out.png", "up/secret.txt", "./shield.png", "images//row.gif", "images/", "", "images",
                             "shield.png%00", "shield.png%", "shield.png%4", "shield.png%zz", "missing.png"}) {
        // Every refusal is an empty optional rather than an exception.
        EXPECT_FALSE(resourceFile(library(), name)) << name;
    }
}

TEST_F(ResourcePathsTest, AFolderThatIsNotThereHasNoFiles) {
    // A library folder that is missing refuses every name; it does not throw.
    EXPECT_FALSE(resourceFile(machine_.hostPath("nothing"), "shield.png"));
}

// 32 lowercase hex characters make 16 bytes, which is 128 bits. Two calls giving different values
// shows the secret is not fixed.
TEST(BrowserAccessTest, SecretsAre128RandomBits) {
    std::string first = os::desktop::web::newSecret();
    EXPECT_EQ(first.size(), 32u);
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(first, os::desktop::web::newSecret());
}

// The comparison is exact and case-sensitive, and a prefix or extension fails. Two empty strings
// are refused even though they are equal, so an unset secret never matches.
TEST(BrowserAccessTest, OnlyTheSameSecretIsAccepted) {
    EXPECT_TRUE(os::desktop::web::sameSecret("00ff", "00ff"));
    for (const char* given : {"00fe", "00f", "00ff0", "", "00FF"}) {
        EXPECT_FALSE(os::desktop::web::sameSecret(given, "00ff")) << given;
    }
    EXPECT_FALSE(os::desktop::web::sameSecret("", ""));
}

TEST(BrowserAccessTest, OnlyTheOwnAddressIsTheOwnHostAndOrigin) {
    EXPECT_TRUE(os::desktop::web::isOwnHost("127.0.0.1:8080", 8080));
    for (const char* host : {"127.0.0.1", "127.0.0.1:80", "localhost:8080", "127.0.0.1:8080.evil", "evil:8080", ""}) {
        EXPECT_FALSE(os::desktop::web::isOwnHost(host, 8080)) << host;
    }
    EXPECT_TRUE(os::desktop::web::isOwnOrigin("http://127.0.0.1:8080", 8080));
    for (const char* origin : {"null", "https://127.0.0.1:8080", "http://localhost:8080", "http://127.0.0.1:8081", ""}) {
        EXPECT_FALSE(os::desktop::web::isOwnOrigin(origin, 8080)) << origin;
    }
}

// What a browser sends with the page's own requests, and with a dialog frame's (opaque origin).
TEST(BrowserAccessTest, RequestsComeFromTheOwnPageOrItsFramesOnly) {
    using Header = std::optional<std::string_view>;
    // fromPage holds only when Origin is absent or the server's own, and Sec-Fetch-Site is absent
    // or same-origin. fromFrame additionally accepts Origin "null" and cross-site, which is what
    // an opaque-origin frame sends. Another origin, same-site, "none" and an empty Origin fail
    // both.
    struct Case {
        Header origin;
        Header fetchSite;
        bool fromPage;
        bool fromFrame;
    };
    // An absent header is nullopt, which is distinct from the empty string of the last case, which
    // is refused.
    const Header none = std::nullopt;
    const Case cases[] = {
        {none, none, true, true},
        {"http://127.0.0.1:8080", none, true, true},
        {none, "same-origin", true, true},
        {"http://127.0.0.1:8080", "same-origin", true, true},
        {"null", "cross-site", false, true},
        {none, "cross-site", false, true},
        {"null", none, false, true},
        {"http://evil.example", none, false, false},
        {"http://evil.example", "cross-site", false, false},
        {"http://127.0.0.1:8081", "same-site", false, false},
        {"http://127.0.0.1:8081", none, false, false},
        {none, "same-site", false, false},
        {"http://localhost:8080", "same-origin", false, false},
        {none, "none", false, false},
        {"", none, false, false},
    };
    for (const Case& c : cases) {
        // The label shows "(none)" for absent headers, so the failing case can be told apart from
        // an empty one.
        std::string seen = std::string(c.origin.value_or("(none)")) + " / " + std::string(c.fetchSite.value_or("(none)"));
        EXPECT_EQ(os::desktop::web::isFromOwnPage(c.origin, c.fetchSite, 8080), c.fromPage) << seen;
        EXPECT_EQ(os::desktop::web::isFromOwnFrame(c.origin, c.fetchSite, 8080), c.fromFrame) << seen;
    }
}

// The old file is world-readable on purpose: after the write the mode must be 0600 and the content
// exactly the new text. This shows the file is replaced and not only overwritten in place.
TEST(BrowserAccessTest, ThePrivateFileIsReadableOnlyByItsAccountAndReplacedWhole) {
    testsupport::TemporaryMachine machine;
    std::filesystem::path file = machine.hostPath("browser-url");
    machine.createFile("browser-url", "old, readable by all");
    ::chmod(file.c_str(), 0644);
    os::desktop::web::writePrivateFile(file, "http://127.0.0.1:1/#token=x\n");
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "http://127.0.0.1:1/#token=x\n");
    // Failure to create the file surfaces as std::system_error and is not ignored.
    EXPECT_THROW(os::desktop::web::writePrivateFile(machine.hostPath("no/such/folder/file"), "x"), std::system_error);
}

// A desktop that starts again takes its session's previous address only from the file it wrote:
// the account's own, readable by it alone, holding nothing but such an address.
TEST(BrowserAccessTest, ThePreviousAddressComesOnlyFromTheAccountsOwnFile) {
    testsupport::TemporaryMachine machine;
    const std::string token = "0123456789abcdef0123456789abcdef";
    const std::filesystem::path file = machine.hostPath("browser-url");
    struct Case {
        std::string text;
        mode_t mode;
        std::optional<unsigned short> port;
    };
    const Case cases[] = {
        {"http://127.0.0.1:40123/#token=" + token + "\n", 0600, 40123},
        {"http://127.0.0.1:40123/#token=" + token, 0600, 40123},
        {"http://127.0.0.1:40123/#token=" + token + "\n", 0640, std::nullopt},
        {"http://127.0.0.1:40123/#token=" + token + "\n", 0602, std::nullopt},
        {"http://localhost:40123/#token=" + token + "\n", 0600, std::nullopt},
        {"http://127.0.0.1:040123/#token=" + token + "\n", 0600, std::nullopt},
        {"http://127.0.0.1:0/#token=" + token + "\n", 0600, std::nullopt},
        {"http://127.0.0.1:70000/#token=" + token + "\n", 0600, std::nullopt},
        {"http://127.0.0.1:40123/#token=" + token.substr(1) + "\n", 0600, std::nullopt},
        {"http://127.0.0.1:40123/#token=0123456789ABCDEF0123456789abcdef\n", 0600, std::nullopt},
        {"http://127.0.0.1:40123/#token=" + token + "\n\n", 0600, std::nullopt},
        {"http://127.0.0.1:40123/#token=" + token + "&more\n", 0600, std::nullopt},
        {"", 0600, std::nullopt},
    };
    for (const Case& c : cases) {
        // Each case rewrites the same file, then sets the mode under test, since writePrivateFile
        // itself always leaves 0600.
        os::desktop::web::writePrivateFile(file, c.text);
        ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
        std::optional<os::desktop::web::BrowserAddress> read = os::desktop::web::readPreviousAddress(file, ::geteuid());
        // The result is mapped to an optional port so that one expectation covers both accept and
        // refuse. std::oct prints the mode as it is written in the table.
        EXPECT_EQ(read ? std::optional<unsigned short>(read->port) : std::nullopt, c.port) << c.text << " mode " << std::oct << c.mode;
        if (read) {
            EXPECT_EQ(read->token, token);
            // addressText rebuilds the address without the trailing newline that the file may
            // hold.
            EXPECT_EQ(os::desktop::web::addressText(*read), "http://127.0.0.1:40123/#token=" + token);
        }
    }
    // Another account's file, a link to the account's own, or none at all.
    os::desktop::web::writePrivateFile(file, "http://127.0.0.1:40123/#token=" + token + "\n");
    // Passing an account id one above the caller's makes the real owner differ from the expected
    // one, so the file is refused.
    EXPECT_FALSE(os::desktop::web::readPreviousAddress(file, ::geteuid() + 1));
    const std::filesystem::path link = machine.hostPath("linked-url");
    std::filesystem::create_symlink(file, link);
    // A link to a valid file is refused too: the file itself must be a regular file, not a link.
    EXPECT_FALSE(os::desktop::web::readPreviousAddress(link, ::geteuid()));
    EXPECT_FALSE(os::desktop::web::readPreviousAddress(machine.hostPath("no-such-file"), ::geteuid()));
    // A pipe in its place (the desktop must not wait for a writer to open it) or a folder.
    const std::filesystem::path pipe = machine.hostPath("piped-url");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // mkfifo succeeding and the read returning shows that a pipe is refused without the read
    // blocking.
    EXPECT_FALSE(os::desktop::web::readPreviousAddress(pipe, ::geteuid()));
    const std::filesystem::path folder = machine.hostPath("folder-url");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    EXPECT_FALSE(os::desktop::web::readPreviousAddress(folder, ::geteuid()));
}

// The page checks the desktop's proof with the browser's own HMAC-SHA-256: the figures of RFC 4231's
// second case show the two agree.
TEST(BrowserAccessTest, TheTokensProofIsHmacSha256InHex) {
    // The proof is lowercase hex of HMAC-SHA-256 with the first argument as key and the second as
    // message.
    EXPECT_EQ(os::desktop::web::tokenProof("Jefe", "what do ya want for nothing?"),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

}  // namespace
