// Whole runs of the installer on the headless host: real files in a temporary directory,
// scripted keys, the screen array and the exit status inspected.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "installer/driver.h"
#include "installer/failure_line.h"
#include "platform/dos/dos_file_system.h"
#include "platform/headless_host.h"
#include "platform/key_codes.h"
#include "tests/support/closing_screen.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/installation_window.h"
#include "tests/support/interrupted_call.h"
#include "tests/support/package_bytes.h"
#include "tests/support/temp_dir.h"
#include "toolkit/console.h"

namespace mv {
namespace {

using test::kClosingLine;
using test::PackageBytes;
using test::ShowsClosingScreen;
using test::TestEntry;

constexpr Rect kInterior = test::kInstallationInterior;
const char* const kNotice[] = {
    "Installatie voltooid!",
    "U kunt nu verder gaan met het aanpassen van",
    "uw config.ini file! Zie LEESMIJ.TXT voor uitgebreide",
    "uitleg hierbij. (print deze file eventueel uit..",
};
const char* const kReport[] = {
    "Er is wat mis gegaan tijdens de installatie...",
    "Installeren wil alleen als je alle orginele",
    "bestanden hebt..",
    "",
    "Fout=",
};

std::string RightTrimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// "Runtime error NNN at MMMM:SSSS." with the given number and any place.
bool IsErrorLine(const std::string& text, const std::string& number) {
  const std::string prefix = "Runtime error " + number + " at ";
  if (text.size() != prefix.size() + 10 || text.compare(0, prefix.size(), prefix) != 0) {
    return false;
  }
  const std::string place = text.substr(prefix.size());
  for (std::size_t i = 0; i < 9; ++i) {
    const char c = place[i];
    const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
    if (i == 4 ? c != ':' : !hex) return false;
  }
  return place[9] == '.';
}

// The interior's rows as text without trailing blanks.
std::vector<std::string> InteriorRows(const TextScreen& screen) {
  std::vector<std::string> rows;
  for (int row = kInterior.top; row <= kInterior.bottom; ++row) {
    rows.push_back(RightTrimmed(screen.row_text(row, kInterior.left, kInterior.right)));
  }
  return rows;
}

std::vector<TestEntry> OneRowEntries(int count) {
  std::vector<TestEntry> entries;
  for (int i = 1; i <= count; ++i) {
    entries.push_back(
        {"C:\\MV\\BESTAND" + std::to_string(i) + ".DAT", "inhoud " + std::to_string(i)});
  }
  return entries;
}

// The information text of most runs, left with Escape.
const char kInfoText[] = "Welkom bij Morvane.\r\nDruk op Esc.\r\n";

// One installation: a temporary directory holding the information text and the package
// (beside the installer's own path) and drive C:, and the headless host it runs on. The
// first two keys of the script leave the information browser and answer Ja.
class Installation {
 public:
  explicit Installation(DisplayKind display = DisplayKind::kColour, uint8_t mode = kModeColourText)
      : host(display, mode) {
    ::mkdir(drive_c().c_str(), 0755);
    host.set_own_path(dir / "mvinstall");
    dir.write_file("demoinf.txt", kInfoText);
    host.add_keys({key::kEsc, key::kEnter});
  }

  std::string drive_c() const { return dir / "C"; }
  void write_package(const std::string& bytes) { dir.write_file("progdata.mv", bytes); }
  int run() {
    DosFileSystem fs(drive_c());
    return RunInstaller(host, fs);
  }
  std::string header_line() const { return "Installatie vanuit " + dir.path() + "/progdata.mv :"; }
  bool read_installed(const std::string& relative, std::string& content) const {
    return test::TempDir::read_file(drive_c() + "/" + relative, content);
  }
  bool installed(const std::string& relative) const {
    struct stat st;
    return ::stat((drive_c() + "/" + relative).c_str(), &st) == 0;
  }
  // The final screen shows the failure report on the interior from its first row, in the
  // body colour, and the error line (if any) below "Fout=".
  void expect_report_in_window(const char* error_number) {
    const TextScreen& s = host.screen();
    std::vector<std::string> rows = InteriorRows(s);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(rows[i], kReport[i]) << "report row " << i + 1;
    for (int col = kInterior.left; col <= kInterior.right; ++col) {
      EXPECT_EQ(s.at(col, kInterior.top).attr, 0x4F) << col;
    }
    std::string below =
        RightTrimmed(s.row_text(kInterior.top + 5, kInterior.left, kInterior.right));
    if (error_number) {
      EXPECT_TRUE(IsErrorLine(below, error_number)) << below;
      EXPECT_EQ(s.cursor_col(), 1);
      EXPECT_EQ(s.cursor_row(), kInterior.top + 6);
    } else {
      EXPECT_EQ(below, "") << "no error line after a break";
    }
    for (int i = 6; i < 14; ++i) EXPECT_EQ(rows[i], "") << "interior row " << i + 1;
    EXPECT_EQ(s.at(10, 5).ch, 0xDA) << "the window stays on the screen";
  }

  test::TempDir dir;
  HeadlessHost host;
};

class InstallerRun : public ::testing::Test, public Installation {};

TEST_F(InstallerRun, NormalInstallation) {
  const std::vector<TestEntry> entries = {
      {"C:\\MV\\LEESMIJ.TXT", "Lees mij.\r\n"},
      {"C:\\MV\\config.ini", "[mv]\r\npoort=COM1\r\n"},
      {"C:\\MV\\DATA\\KAART.DAT", std::string(70000, '\x5A') + std::string("\0\x01\xFF", 3)},
      {"\\MV\\DATA\\LEEG.DAT", ""},
  };
  write_package(PackageBytes(entries));
  host.add_key('x');

  EXPECT_EQ(run(), 0);

  // First the information text in the browser over the whole screen, then the prompt on
  // the screen the browser left blank white on blue.
  ASSERT_EQ(host.key_wait_screens().size(), 3u);
  const TextScreen& browsed = host.key_wait_screens()[0];
  EXPECT_EQ(browsed.row_text(2, 2, 20), "Welkom bij Morvane.");
  EXPECT_EQ(browsed.row_text(3, 2, 13), "Druk op Esc.");
  EXPECT_EQ(browsed.at(1, 1).ch, 0xDA);
  EXPECT_EQ(browsed.at(80, 25).ch, 0xD9);
  const TextScreen& prompted = host.key_wait_screens()[1];
  EXPECT_EQ(prompted.row_text(6, 12, 12), "\xDA");
  EXPECT_EQ(prompted.row_text(17, 67, 67), "\xD9");
  EXPECT_EQ(prompted.row_text(8, 13, 55), "Morvane word nu op uw schijf geinstalleerd.");
  EXPECT_EQ(prompted.at(1, 1), (Cell{' ', 0x1F}));

  for (const auto& [host_name, entry] :
       std::vector<std::pair<std::string, TestEntry>>{{"MV/LEESMIJ.TXT", entries[0]},
                                                      {"MV/config.ini", entries[1]},
                                                      {"MV/DATA/KAART.DAT", entries[2]},
                                                      {"MV/DATA/LEEG.DAT", entries[3]}}) {
    std::string content;
    ASSERT_TRUE(read_installed(host_name, content)) << host_name;
    EXPECT_EQ(content, entry.data) << host_name;
  }

  // The window as it stood at the final key wait, on the screen the browser left blank
  // white on blue.
  const TextScreen& shown = host.key_wait_screens()[2];
  EXPECT_EQ(InteriorRows(shown),
            (std::vector<std::string>{"", "", header_line(), "", entries[0].path, entries[1].path,
                                      entries[2].path, entries[3].path, "", kNotice[0], kNotice[1],
                                      kNotice[2], kNotice[3], ""}));
  EXPECT_EQ(shown.row_text(5, 31, 49), "Morvane Installatie");
  EXPECT_EQ(shown.at(11, 8), (Cell{'I', 0x4F}));
  EXPECT_EQ(shown.cursor_col(), 11);
  EXPECT_EQ(shown.cursor_row(), 19);
  EXPECT_EQ(shown.at(1, 1), (Cell{' ', 0x1F}));
  EXPECT_EQ(shown.at(80, 25), (Cell{' ', 0x1F}));
  EXPECT_EQ(host.pauses().size(), 29u);

  // After the key: the start-up mode again, the closing line alone on row 1.
  const TextScreen& s = host.screen();
  EXPECT_TRUE(ShowsClosingScreen(s));
  EXPECT_EQ(s.cursor_shape(), (CursorShape{6, 7}));

  // Start-up cleared the modem control registers of COM1 to COM4, in that order.
  EXPECT_EQ(host.port_writes(), (std::vector<std::pair<uint16_t, uint8_t>>{
                                    {0x3FC, 0}, {0x2FC, 0}, {0x3EC, 0}, {0x2EC, 0}}));
  EXPECT_EQ(host.handlers_installed(), 1);
}

TEST_F(InstallerRun, ScreenForDifferentNumbersOfEntries) {
  struct Case {
    int entries;
    std::vector<std::string> rows;  // interior rows 1-14 at the final key wait
    int cursor_row;                 // interior row of the cursor then
  };
  auto entry = [](int i) { return "C:\\MV\\BESTAND" + std::to_string(i) + ".DAT"; };
  const std::string header = "HEADER";
  const Case cases[] = {
      {0,
       {"", "", header, "", "", kNotice[0], kNotice[1], kNotice[2], kNotice[3], "", "", "", "", ""},
       10},
      {4,
       {"", "", header, "", entry(1), entry(2), entry(3), entry(4), "", kNotice[0], kNotice[1],
        kNotice[2], kNotice[3], ""},
       14},
      // The line end after the notice scrolls once.
      {5,
       {"", header, "", entry(1), entry(2), entry(3), entry(4), entry(5), "", kNotice[0],
        kNotice[1], kNotice[2], kNotice[3], ""},
       14},
      // The header line has scrolled out of the top.
      {7,
       {"", entry(1), entry(2), entry(3), entry(4), entry(5), entry(6), entry(7), "", kNotice[0],
        kNotice[1], kNotice[2], kNotice[3], ""},
       14},
  };
  for (const Case& c : cases) {
    Installation t;
    t.host.add_key(13);
    t.write_package(PackageBytes(OneRowEntries(c.entries)));
    EXPECT_EQ(t.run(), 0) << c.entries;
    ASSERT_EQ(t.host.key_wait_screens().size(), 3u);
    const TextScreen& shown = t.host.key_wait_screens()[2];
    std::vector<std::string> want = c.rows;
    for (std::string& row : want) {
      if (row == "HEADER") row = t.header_line();
    }
    EXPECT_EQ(InteriorRows(shown), want) << c.entries << " entries";
    EXPECT_EQ(shown.cursor_row(), kInterior.top + c.cursor_row - 1) << c.entries;
  }
}

TEST_F(InstallerRun, PathOf60CharactersTakesTwoRows) {
  const std::string path = "C:\\MV\\" + std::string(50, 'L') + ".TXT";
  ASSERT_EQ(path.size(), 60u);
  write_package(PackageBytes({{path, "x"}}));
  host.add_key(' ');
  EXPECT_EQ(run(), 0);
  std::vector<std::string> rows = InteriorRows(host.key_wait_screens().at(2));
  EXPECT_EQ(rows[4], path.substr(0, 59));
  EXPECT_EQ(rows[5], path.substr(59));
  EXPECT_EQ(rows[6], "");
  EXPECT_EQ(rows[7], kNotice[0]);
  EXPECT_TRUE(installed("MV/" + std::string(50, 'L') + ".TXT"));
}

TEST_F(InstallerRun, MissingPackageIsReportedInTheWindowWithError2) {
  EXPECT_EQ(run(), 2);
  expect_report_in_window("002");
  EXPECT_EQ(host.key_wait_screens().size(), 2u)
      << "the browser's and the prompt's: no key is awaited after a failure";
}

TEST_F(InstallerRun, FailuresWhileUnpacking) {
  struct Case {
    const char* name;
    std::function<void(Installation&)> prepare;
    std::string package;
    int status;
    const char* error_number;
    std::vector<std::pair<std::string, std::string>> files;  // installed files and contents
    std::vector<std::string> absent;
  };
  const std::string first = PackageBytes({{"C:\\MV\\EERSTE.TXT", "een"}});
  const Case cases[] = {
      {"package cut inside a header",
       nullptr,
       first + test::HeaderBytesOf("C:\\MV\\GEKNIPT.TXT", 5).substr(0, 30),
       100,
       "100",
       {{"MV/EERSTE.TXT", "een"}},
       {"MV/GEKNIPT.TXT"}},
      {"package cut inside data",
       nullptr,
       first + test::HeaderBytesOf("C:\\MV\\KORT.TXT", 100) + std::string(40, 'k'),
       100,
       "100",
       {{"MV/EERSTE.TXT", "een"}, {"MV/KORT.TXT", std::string(40, 'k')}},
       {}},
      {"read-only target file",
       [](Installation& t) {
         t.dir.write_file("C/MV/OUD.TXT", "oud");
         ::chmod((t.drive_c() + "/MV/OUD.TXT").c_str(), 0444);
       },
       first + PackageBytes({{"C:\\MV\\OUD.TXT", "nieuw"}}),
       5,
       "005",
       {{"MV/EERSTE.TXT", "een"}, {"MV/OUD.TXT", "oud"}},
       {}},
      {"missing parent directory",
       nullptr,
       first + PackageBytes({{"C:\\NERGENS\\DIEP\\F.TXT", "f"}}),
       3,
       "003",
       {{"MV/EERSTE.TXT", "een"}},
       {"NERGENS"}},
      {"disk full",
       [](Installation&) { ASSERT_TRUE(test::FileSizeLimit::Lower(100)); },
       first + PackageBytes({{"C:\\MV\\VOL.BIN", std::string(1000, 'v')}}),
       101,
       "101",
       {{"MV/EERSTE.TXT", "een"}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const test::FileSizeLimit size_limit;  // put back after each case
    Installation t;
    t.write_package(c.package);
    if (c.prepare) c.prepare(t);
    bool cut_path_shown = false;
    t.host.on_screen_changed = [&](HeadlessHost& h) {
      for (int row = 1; row <= kScreenRows; ++row) {
        if (h.screen().row_text(row).find("GEKNIPT") != std::string::npos) cut_path_shown = true;
      }
    };
    EXPECT_EQ(t.run(), c.status);
    t.expect_report_in_window(c.error_number);
    EXPECT_FALSE(cut_path_shown);
    for (const auto& [name, content] : c.files) {
      std::string got;
      EXPECT_TRUE(t.read_installed(name, got)) << name;
      EXPECT_EQ(got, content) << name;
    }
    for (const std::string& name : c.absent) EXPECT_FALSE(t.installed(name)) << name;
  }
}

TEST_F(InstallerRun, CtrlBreakWhileUnpacking) {
  write_package(
      PackageBytes({{"C:\\MV\\A.TXT", "a"}, {"C:\\MV\\B.TXT", "b"}, {"C:\\MV\\C.TXT", "c"}}));
  TextScreen at_break;
  bool broke = false;
  host.on_screen_changed = [&](HeadlessHost& h) {
    const TextScreen& s = h.screen();
    if (!broke &&
        s.row_text(kInterior.top + 5, kInterior.left, kInterior.left + 9) == "C:\\MV\\B.TX") {
      broke = true;
      h.press_break();
    }
    if (s.row_text(kInterior.top + 6, kInterior.left, kInterior.left + 1) == "^C") at_break = s;
  };
  host.add_key('x');  // typed ahead; the break empties the keyboard buffer
  EXPECT_EQ(run(), 255);

  std::vector<std::string> rows = InteriorRows(at_break);
  EXPECT_EQ(rows[4], "C:\\MV\\A.TXT");
  EXPECT_EQ(rows[5], "C:\\MV\\B.TXT");
  EXPECT_EQ(rows[6], "^C");
  EXPECT_EQ(host.keys_left(), 0u);
  expect_report_in_window(nullptr);
  EXPECT_TRUE(installed("MV/A.TXT"));
  EXPECT_FALSE(installed("MV/B.TXT")) << "the entry whose path was shown has no file yet";
  EXPECT_FALSE(installed("MV/C.TXT"));
}

TEST_F(InstallerRun, CtrlBreakAtTheFinalKeyWait) {
  write_package(PackageBytes({}));
  host.add_key(kScriptBreak);
  EXPECT_EQ(run(), 255);
  expect_report_in_window(nullptr);
}

// A Ctrl-C that breaks off one of the run's checked file operations (the system call fails
// with EINTR) ends the run as the break it is, wherever it lands: the report, no error line,
// status 255, "interrupted" on standard error. The run goes on in a child process in which
// that one call is broken off.
TEST(InstallerRunInterrupted, ABrokenOffFileOperationEndsTheRunAsTheBreak) {
  using Kind = test::CallToInterrupt::Kind;
  enum class Report { kWholeScreen, kInWindow };
  struct Case {
    const char* name;
    test::CallToInterrupt call;
    Report report;
  };
  const Case cases[] = {
      {"open of the information text", {Kind::kOpen, "demoinf.txt", 1}, Report::kWholeScreen},
      {"read of the information text", {Kind::kRead, "demoinf.txt", 1}, Report::kWholeScreen},
      {"close of the information text", {Kind::kClose, "demoinf.txt", 1}, Report::kWholeScreen},
      {"open of the package", {Kind::kOpen, "progdata.mv", 1}, Report::kInWindow},
      {"read of an entry header", {Kind::kRead, "progdata.mv", 1}, Report::kInWindow},
      {"read of an entry's data", {Kind::kRead, "progdata.mv", 2}, Report::kInWindow},
      {"create of an entry's file", {Kind::kOpen, "EERST.TXT", 1}, Report::kInWindow},
      {"write of an entry's file", {Kind::kWrite, "EERST.TXT", 1}, Report::kInWindow},
      {"close of an entry's file", {Kind::kClose, "EERST.TXT", 1}, Report::kInWindow},
      {"close of the package", {Kind::kClose, "progdata.mv", 1}, Report::kInWindow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Installation t;
    t.write_package(PackageBytes({{"C:\\MV\\EERST.TXT", "eerst"}}));
    t.host.add_key('x');  // for a run that would get to the final key wait

    // The child sends back the screen's cells, then the status and the standard error line.
    std::string why;
    const std::optional<test::InterruptedRun> run = test::RunWithInterruptedCall(
        c.call,
        [&t] {
          DosFileSystem fs(t.drive_c());
          RunEnd end;
          const int status = RunInstaller(t.host, fs, &end);
          std::string out;
          for (const Cell& cell : t.host.screen().cells()) {
            out.push_back(static_cast<char>(cell.ch));
            out.push_back(static_cast<char>(cell.attr));
          }
          return out + std::to_string(status) + "\n" + FailureLine(end);
        },
        why);
    if (!run) GTEST_SKIP() << why;
    ASSERT_TRUE(run->call_met) << "the run never made the call";
    const std::size_t cell_bytes = 2 * t.host.screen().cells().size();
    ASSERT_GT(run->result.size(), cell_bytes);
    // The child's screen, cell by cell in row order.
    TextScreen& s = t.host.screen();
    std::size_t i = 0;
    for (int row = 1; row <= kScreenRows; ++row) {
      for (int col = 1; col <= kScreenColumns; ++col, ++i) {
        s.put(col, row,
              Cell{static_cast<uint8_t>(run->result[2 * i]),
                   static_cast<uint8_t>(run->result[2 * i + 1])});
      }
    }
    EXPECT_EQ(run->result.substr(cell_bytes), "255\nmvinstall: interrupted (255)\n");

    if (c.report == Report::kInWindow) {
      t.expect_report_in_window(nullptr);
    } else {
      for (int i = 0; i < 5; ++i) EXPECT_EQ(RightTrimmed(s.row_text(i + 1)), kReport[i]);
      for (int row = 6; row <= kScreenRows; ++row) {
        EXPECT_EQ(s.row_text(row), std::string(80, ' ')) << "no error line after a break";
      }
      for (const Cell& cell : s.cells()) EXPECT_EQ(cell.attr, 0x07);
    }
  }
}

TEST(InstallerRunMono, MonochromeDisplayDrawsEverythingBlackOnLightGrey) {
  Installation t(DisplayKind::kMonochrome, kModeMonoText);
  HeadlessHost& mono = t.host;
  mono.add_key(27);
  t.write_package(PackageBytes(OneRowEntries(1)));
  EXPECT_EQ(t.run(), 0);
  const TextScreen& shown = mono.key_wait_screens().at(2);
  for (int row = 5; row <= 20; ++row) {
    for (int col = 10; col <= 70; ++col)
      EXPECT_EQ(shown.at(col, row).attr, 0x70) << col << "," << row;
  }
  EXPECT_EQ(mono.screen().cursor_shape(), (CursorShape{11, 12}));
  EXPECT_EQ(mono.screen().mode(), kModeMonoText);
}

TEST_F(InstallerRun, HiddenCursorAtStartUpIsHiddenAtTheEnd) {
  host.screen().set_cursor_shape(CursorShape{0x20, 0x00});
  write_package(PackageBytes({}));
  host.add_key(13);
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(IsHiddenCursor(host.screen().cursor_shape()));
}

// "demoinf.txt" that cannot be opened ends the run before anything is drawn: the report
// on the whole screen in the start-up colour, the error line below it.
TEST(InstallerRunInfoText, UnopenableInfoTextEndsTheRunBeforeAnythingIsDrawn) {
  struct Case {
    const char* name;
    bool directory;  // a directory of that name instead of no file
    int status;
    const char* error_line;
  };
  const Case cases[] = {
      {"missing", false, 2, "Runtime error 002 at 0003:0001."},
      {"a directory of that name", true, 5, "Runtime error 005 at 0003:0001."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Installation t;
    ::unlink((t.dir / "demoinf.txt").c_str());
    if (c.directory) ::mkdir((t.dir / "demoinf.txt").c_str(), 0755);
    t.write_package(PackageBytes({{"C:\\MV\\A.TXT", "a"}}));
    bool drawn = false;
    t.host.on_screen_changed = [&](HeadlessHost& h) {
      for (const Cell& cell : h.screen().cells()) {
        if (cell.attr != 0x07) drawn = true;
      }
    };
    EXPECT_EQ(t.run(), c.status);

    const TextScreen& s = t.host.screen();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(RightTrimmed(s.row_text(i + 1)), kReport[i]);
    EXPECT_EQ(RightTrimmed(s.row_text(6)), c.error_line);
    for (int row = 7; row <= kScreenRows; ++row) EXPECT_EQ(s.row_text(row), std::string(80, ' '));
    for (const Cell& cell : s.cells()) EXPECT_EQ(cell.attr, 0x07);
    EXPECT_EQ(s.cursor_col(), 1);
    EXPECT_EQ(s.cursor_row(), 7);
    EXPECT_FALSE(drawn) << "nothing but the report in the start-up colour";
    EXPECT_TRUE(t.host.key_wait_screens().empty());
    EXPECT_FALSE(t.installed("MV/A.TXT"));
  }
}

// A Ctrl-Break in the browser or the prompt stays pending: neither acts on it. After Ja the
// console acts on it at the next text write, the installation window's first line.
TEST_F(InstallerRun, CtrlBreakInTheBrowserOrThePromptThenJaEndsAtTheWindowsFirstLine) {
  struct Case {
    const char* name;
    std::vector<int> keys;
  };
  const Case cases[] = {
      {"in the browser", {key::kDown, kScriptBreak, key::kEsc, key::kEnter, 'x'}},
      {"in the prompt", {key::kEsc, key::kTab, kScriptBreak, key::kEnter, 'x'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Installation t;
    t.write_package(PackageBytes({{"C:\\MV\\A.TXT", "a"}}));
    t.host.drain_keys();
    for (int k : c.keys) t.host.add_key(k);
    TextScreen at_break;
    t.host.on_screen_changed = [&](HeadlessHost& h) {
      const TextScreen& s = h.screen();
      if (s.row_text(kInterior.top + 3, kInterior.left, kInterior.left + 1) == "^C") at_break = s;
    };
    EXPECT_EQ(t.run(), 255);
    std::vector<std::string> rows = InteriorRows(at_break);
    EXPECT_EQ(rows[2], t.header_line());
    EXPECT_EQ(rows[3], "^C");
    EXPECT_EQ(t.host.keys_left(), 0u) << "the break empties the keyboard buffer";
    t.expect_report_in_window(nullptr);
    EXPECT_FALSE(t.installed("MV/A.TXT"));
  }
}

// Nee: nothing is opened or written (there is not even a package here), the closing line
// follows on the reset screen.
TEST_F(InstallerRun, NeeEndsWithTheClosingLineAndTouchesNothing) {
  host.drain_keys();
  host.add_keys({key::kEsc, key::kTab, key::kEsc});
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(host.key_wait_screens().size(), 3u) << "one in the browser, two in the prompt";
  EXPECT_TRUE(ShowsClosingScreen(host.screen()));
  EXPECT_TRUE(std::filesystem::is_empty(drive_c()));
}

// A Ctrl-Break in the prompt, then Nee: the console acts on it at the closing line, which
// stands on row 1 with "^C" below it; then the report stands alone on the cleared screen.
TEST_F(InstallerRun, CtrlBreakInThePromptThenNeeEndsAtTheClosingLine) {
  write_package(PackageBytes({{"C:\\MV\\A.TXT", "a"}}));
  host.drain_keys();
  host.add_keys({key::kEsc, kScriptBreak, key::kEsc});
  TextScreen at_break;
  host.on_screen_changed = [&](HeadlessHost& h) {
    if (h.screen().row_text(2, 1, 2) == "^C") at_break = h.screen();
  };
  EXPECT_EQ(run(), 255);
  EXPECT_EQ(RightTrimmed(at_break.row_text(1)), kClosingLine);
  EXPECT_EQ(RightTrimmed(at_break.row_text(2)), "^C");

  const TextScreen& s = host.screen();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(RightTrimmed(s.row_text(i + 1)), kReport[i]);
  for (int row = 6; row <= kScreenRows; ++row) {
    EXPECT_EQ(s.row_text(row), std::string(80, ' ')) << "no error line after a break";
  }
  for (const Cell& cell : s.cells()) EXPECT_EQ(cell.attr, 0x07);
  EXPECT_FALSE(installed("MV/A.TXT"));
}

}  // namespace
}  // namespace mv

namespace mv {
namespace {

// A host that runs out of memory at a chosen moment.
class OutOfMemoryHost : public HeadlessHost {
 public:
  enum class At { kPortWrite, kPause };
  explicit OutOfMemoryHost(At at) : at_(at) {}
  void write_port(uint16_t port, uint8_t value) override {
    if (at_ == At::kPortWrite) throw std::bad_alloc();
    HeadlessHost::write_port(port, value);
  }
  void pause(int ms) override {
    if (at_ == At::kPause) throw std::bad_alloc();
    HeadlessHost::pause(ms);
  }

 private:
  At at_;
};

TEST(InstallerRunMemory, ExhaustedMemoryEndsTheRunWith203) {
  struct Case {
    const char* name;
    OutOfMemoryHost::At at;
    bool report;  // the failure report is installed by then
  };
  const Case cases[] = {
      {"during start-up, before the report is installed", OutOfMemoryHost::At::kPortWrite, false},
      {"while the window opens", OutOfMemoryHost::At::kPause, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    dir.write_file("progdata.mv", "");
    dir.write_file("demoinf.txt", kInfoText);
    ::mkdir((dir / "C").c_str(), 0755);
    OutOfMemoryHost host(c.at);
    host.set_own_path(dir / "mvinstall");
    host.add_keys({key::kEsc, key::kEnter});
    DosFileSystem fs(dir / "C");
    EXPECT_EQ(RunInstaller(host, fs), 203);
    const TextScreen& s = host.screen();
    int error_row = 1;
    if (c.report) {
      // Not yet inside the window: the report takes the whole screen, in the colour the
      // information viewer left, white on blue.
      for (int i = 0; i < 5; ++i) EXPECT_EQ(RightTrimmed(s.row_text(i + 1)), kReport[i]);
      EXPECT_EQ(s.at(1, 1).attr, 0x1F);
      error_row = 6;
    }
    EXPECT_TRUE(IsErrorLine(RightTrimmed(s.row_text(error_row)), "203")) << s.row_text(error_row);
    EXPECT_EQ(RightTrimmed(s.row_text(error_row + 1)), "");
  }
}

// Whether 0x07 shows in the terminal's own colours: at start-up, not once the information
// browser stands, again after the restore; a failure before the first window leaves it, one
// inside the installation window leaves the window and its grey shadow.
TEST(InstallerOwnColours, FromStartUpUntilAWindowAndAgainAfterTheRestore) {
  struct Case {
    const char* name;
    bool info_text;
    bool package;
    std::vector<int> keys;
    int status;
    std::vector<bool> at_key_waits;
    bool at_the_end;
  };
  const Case cases[] = {
      {"the normal end", true, true, {key::kEsc, key::kEnter, 'x'}, 0, {false, false, false}, true},
      {"Nee", true, true, {key::kEsc, key::kEsc}, 0, {false, false}, true},
      {"a failure before the first window", false, true, {}, 2, {}, true},
      {"a failure inside the installation window", true, false, {key::kEsc, key::kEnter}, 2,
       {false, false}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Installation run;
    run.host.drain_keys();
    for (int k : c.keys) run.host.add_key(k);
    if (!c.info_text) std::filesystem::remove(run.dir / "demoinf.txt");
    if (c.package) run.write_package(PackageBytes({{"C:\\MV\\A.TXT", "a"}}));
    EXPECT_TRUE(run.host.screen().own_colours()) << "at start-up";
    EXPECT_EQ(run.run(), c.status);
    std::vector<bool> at_key_waits;
    for (const TextScreen& s : run.host.key_wait_screens()) at_key_waits.push_back(s.own_colours());
    EXPECT_EQ(at_key_waits, c.at_key_waits);
    EXPECT_EQ(run.host.screen().own_colours(), c.at_the_end);
  }
}

}  // namespace
}  // namespace mv
