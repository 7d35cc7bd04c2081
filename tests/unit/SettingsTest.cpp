#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/NumberText.h"
#include "settings/Cp1251.h"
#include "support/FaultyFiles.h"
#include "support/Harness.h"

namespace lumark {
namespace {

using N = ControlName;
using testing::Harness;
using testing::ProgramEnded;

std::filesystem::path ConfPath(Harness& h) {
  return h.platform.ProgramFolder() / "conf.ini";
}

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  // The stream is a temporary, so it is flushed and closed at the end of the statement and the
  // program can read the file at once.
  std::ofstream(path, std::ios::binary) << bytes;
}

// Files are given in UTF-8 and stored in Windows-1251, as the program stores them.
void WriteConf(Harness& h, std::string_view utf8) {
  WriteBytes(ConfPath(h), Utf8ToCp1251(utf8));
}

std::string ReadConf(Harness& h) {
  std::ifstream in(ConfPath(h), std::ios::binary);
  return Cp1251ToUtf8(std::string(std::istreambuf_iterator<char>(in), {}));
}

// A text typed into a time box, as the window reports it.
void Type(Harness& h, N box, int index, std::string text) {
  // The text is set before the event is raised, because the change handler reads the box and may
  // put a corrected value back.
  h.window(box, index).text = std::move(text);
  h.program.Change(box, index);
}

void ExpectDefaultsApplied(Harness& h) {
  // The state holds a thousand times the number in the box: 5 becomes 5000 and 12 becomes 12000.
  EXPECT_EQ(h.state.StrikeTimes[0], 5000);
  EXPECT_EQ(h.state.StrikeTimes[1], 12000);
  EXPECT_EQ(h.state.StepTimes, (std::array<int32_t, 6>{2000, 3000, 2000, 6000, 20000, 6000}));
  EXPECT_EQ(h.state.MetrPIStan, 4920);
  EXPECT_EQ(h.window(N::DP).listIndex, 1);
  EXPECT_EQ(h.window(N::Sp, 0).value, 1);
  EXPECT_EQ(h.window(N::Sp, 1).value, 0);
}

// The exact text of a file with default settings. Numbers carry a leading space where a minus sign
// would stand, the mode has none, and each line ends in CR LF. Several tests compare the file with
// it byte for byte after decoding.
constexpr char kDefaultText[] =
    "ПЛОТНОСТЬ= 1\r\nРЕЖИМ=False\r\nУДАР= 5\r\nВОЗВРАТ= 12\r\nОБ_X= 2\r\nОБ_Y= 3\r\n"
    "ГР_X= 2\r\nГР_Y= 6\r\nВС_X= 20\r\nВС_Y= 6\r\n";

TEST(ConfLoad, FirstStartWritesTheDefaultsAndSaysSo) {
  Harness h;
  h.program.lifecycle.Form_Load();
  EXPECT_EQ(ReadConf(h), kDefaultText);
  EXPECT_TRUE(h.window.message.visible);
  EXPECT_EQ(h.window.message.title, "Первый пуск");
  EXPECT_EQ(h.window.message.text, "\rВсе настройки сейчас были установлены по умолчанию.");
  EXPECT_EQ(h.window.message.button, "OK");
  EXPECT_EQ(h.window.message.icon, 0);
  ExpectDefaultsApplied(h);
  EXPECT_EQ(h.window(N::WWD, 4).text, "20");
  EXPECT_EQ(h.window(N::DP).items, (std::vector<std::string>{"120", "125"}));
}

// An existing but empty file is not a first start: there is no message, and loading does not fill
// the file.
TEST(ConfLoad, AnEmptyFileKeepsTheDefaultsQuietly) {
  Harness h;
  WriteConf(h, "");
  h.program.lifecycle.Form_Load();
  EXPECT_EQ(h.window.message.shows, 0u);
  EXPECT_EQ(h.platform.beeps, 0);
  ExpectDefaultsApplied(h);
  EXPECT_EQ(std::filesystem::file_size(ConfPath(h)), 0u);
}

TEST(ConfLoad, TheOrderLineAloneSelectsThePlotter) {
  Harness h;
  // The line has no line end and still counts. Settings that the file does not mention keep their
  // defaults.
  WriteConf(h, "РЕЖИМ=True");
  h.program.lifecycle.Form_Load();
  EXPECT_EQ(h.window(N::Sp, 0).value, 0);
  EXPECT_EQ(h.window(N::Sp, 1).value, 1);
  EXPECT_EQ(h.window(N::WYZ).text, "5");
  EXPECT_EQ(h.state.MetrPIStan, 4920);
  EXPECT_EQ(h.window.message.shows, 0u);
}

TEST(ConfLoad, FileValuesReachTheBoxesThroughTheRangeGuard) {
  Harness h;
  WriteConf(h,
            "ПЛОТНОСТЬ= 0\r\nРЕЖИМ=False\r\nУДАР= 75\r\nВОЗВРАТ= 1.5\r\nОБ_X=-2\r\nОБ_Y= 4\r\n"
            "ГР_X= 1\r\nГР_Y= 7\r\nВС_X= 30\r\nВС_Y= 8\r\n");
  h.program.lifecycle.Form_Load();
  EXPECT_EQ(h.window(N::WYZ).text, "50");
  EXPECT_EQ(h.window(N::WWZ).text, " 1.5");  // as the file has it
  EXPECT_EQ(h.window(N::WWD, 0).text, "0");
  // One beep for 75, brought down to 50, and one for -2, brought up to 0. The other values are in
  // range and pass untouched.
  EXPECT_EQ(h.platform.beeps, 2);
  EXPECT_EQ(h.state.StrikeTimes[0], 50000);
  EXPECT_EQ(h.state.StrikeTimes[1], 1500);
  // Entries 0 to 5 follow the order of the file's last six lines, X before Y in each pair. The
  // first is 0 because the guard corrected -2.
  EXPECT_EQ(h.state.StepTimes, (std::array<int32_t, 6>{0, 4000, 1000, 7000, 30000, 8000}));
  EXPECT_EQ(h.state.MetrPIStan, 4723);
}

TEST(ConfLoad, AGarbledFileLoadsAndLeavesUsableSettings) {
  std::string noise;
  // A fixed seed makes the noise the same on each run, so a failure can be repeated. The unsigned
  // arithmetic wraps around by definition.
  uint32_t seed = 99;
  for (int i = 0; i < 200000; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const char c = static_cast<char>(seed >> 24);
    noise.push_back(c == '\r' || c == '\n' ? ',' : c);  // no line ends at all
  }
  const std::string strike = Utf8ToCp1251("УДАР=");
  // Three kinds of damage: noise in one endless line, a number of 2^20 digits, and a valid
  // beginning followed by bytes of 0x98, which Windows-1251 leaves unassigned.
  const std::string files[] = {
      noise,
      strike + std::string(1 << 20, '7'),
      strike + " 3" + std::string(1 << 20, '\x98') + "\r\n" + Utf8ToCp1251("ПЛОТНОСТЬ=") + "\xFF\xFE",
  };
  for (const std::string& file : files) {
    Harness h;
    WriteBytes(ConfPath(h), file);
    h.program.lifecycle.Form_Load();
    for (int line = 0; line < 8; ++line) {
      const Control& box = line == 0   ? h.window(N::WYZ)
                           : line == 1 ? h.window(N::WWZ)
                                       : h.window(N::WWD, line - 2);
      EXPECT_GE(NumVal(box.text), 0);
      EXPECT_LE(NumVal(box.text), 50);
    }
    EXPECT_TRUE(h.window(N::DP).listIndex == 0 || h.window(N::DP).listIndex == 1);
    // The two values add up to 1 exactly when one of the modes is selected and the other is not.
    EXPECT_EQ(h.window(N::Sp, 0).value + h.window(N::Sp, 1).value, 1);
  }
}

TEST(RangeGuard, EveryTimeBoxKeepsToZeroToFifty) {
  struct Case {
    const char* typed;
    const char* kept;
    int beeps;
  };
  // The guard judges the number a text begins with: 7ms reads as 7 and stays as typed, a text
  // without a number reads as 0, and 1e3 reads as 1000 and becomes 50.
  const Case cases[] = {
      {"75", "50", 1},   {"-3", "0", 1},  {"50", "50", 0}, {"50.001", "50", 1},
      {"7ms", "7ms", 0}, {"мс", "мс", 0}, {"", "", 0},     {"1e3", "50", 1},
  };
  const std::pair<N, int> boxes[] = {{N::WYZ, 0}, {N::WWZ, 0}, {N::WWD, 0}, {N::WWD, 5}};
  for (const auto& [box, index] : boxes) {
    for (const Case& c : cases) {
      // A new program for each case, so that the beeps are counted from zero.
      Harness h;
      Type(h, box, index, c.typed);
      EXPECT_EQ(h.window(box, index).text, c.kept) << c.typed;
      EXPECT_EQ(h.platform.beeps, c.beeps) << c.typed;
    }
  }
}

TEST(ConfSave, HalfAMillisecondIsAppliedAndWrittenWithoutItsZero) {
  Harness h;
  h.program.lifecycle.Form_Load();
  h.program.Click(N::DSvis, 1);
  Type(h, N::WYZ, 0, "0.5");
  h.program.Click(N::Appy);
  EXPECT_EQ(h.state.StrikeTimes[0], 500);
  // The fraction is written without the zero before its point, and the space in front of it
  // remains.
  EXPECT_NE(ReadConf(h).find("\r\nУДАР= .5\r\n"), std::string::npos);
}

TEST(ConfSave, EnterInATimeBoxSavesWhatItReadsAsANumber) {
  Harness h;
  h.program.lifecycle.Form_Load();
  Type(h, N::WYZ, 0, "7ms");
  // Typing alone applies nothing: after this key the file and the strike time are still the old
  // ones.
  h.program.KeyDown(N::WYZ, 0, 65, 0);  // any other key does nothing
  EXPECT_EQ(ReadConf(h), kDefaultText);
  EXPECT_EQ(h.state.StrikeTimes[0], 5000);
  h.program.KeyDown(N::WYZ, 0, 13, 0);
  EXPECT_NE(ReadConf(h).find("\r\nУДАР= 7\r\n"), std::string::npos);
  EXPECT_EQ(h.state.StrikeTimes[0], 7000);

  // Enter in one box saves all of them: the return time typed in another box and the changed mode
  // go into the file as well. A text without a number is written as 0, and the spaces around 8 are
  // dropped.
  Type(h, N::WWD, 3, "abc");
  Type(h, N::WWZ, 0, "  8 ");
  h.window(N::Sp, 0).value = 0;
  h.window(N::Sp, 1).value = 1;
  h.program.KeyDown(N::WWD, 3, 13, 0);
  EXPECT_EQ(ReadConf(h),
            "ПЛОТНОСТЬ= 1\r\nРЕЖИМ=True\r\nУДАР= 7\r\nВОЗВРАТ= 8\r\nОБ_X= 2\r\nОБ_Y= 3\r\n"
            "ГР_X= 2\r\nГР_Y= 0\r\nВС_X= 20\r\nВС_Y= 6\r\n");
  EXPECT_EQ(h.state.StepTimes[3], 0);
}

TEST(DP, ChoosingAResolutionAppliesItWithoutWritingTheFile) {
  Harness h;
  h.program.lifecycle.Form_Load();
  h.program.Click(N::DSvis, 1);
  h.window(N::DP).listIndex = 0;
  h.program.Click(N::DP);
  // The resolution is in force at once, but the file still has the old one until something saves
  // it.
  EXPECT_EQ(h.state.MetrPIStan, 4723);
  EXPECT_EQ(ReadConf(h), kDefaultText);
  h.window(N::DP).listIndex = 1;
  h.program.Click(N::DP);
  EXPECT_EQ(h.state.MetrPIStan, 4920);
}

TEST(ConfSave, AFileThatCannotBeWrittenLeavesTheSettingsInForce) {
  Harness h;
  h.program.lifecycle.Form_Load();
  h.program.message.Hide();
  // Message checks below are relative to this count, because the first start has already shown a
  // message of its own.
  const uint32_t shown = h.window.message.shows;
  // A folder where the file should be cannot be written, whoever runs the program.
  std::filesystem::remove(ConfPath(h));
  std::filesystem::create_directory(ConfPath(h));

  h.program.Click(N::DSvis, 1);
  Type(h, N::WYZ, 0, "9");
  h.program.Click(N::Appy);
  EXPECT_EQ(h.state.StrikeTimes[0], 9000);
  EXPECT_EQ(h.window.message.shows, shown + 1);
  EXPECT_EQ(h.window.message.icon, 1);
  EXPECT_NE(h.window.message.text.find("Не удалось записать файл настроек"), std::string::npos);

  // The many saves the program makes by itself do not repeat it; the operator's own do.
  h.program.settings.Conf_save();
  h.program.settings.Conf_save();
  EXPECT_EQ(h.window.message.shows, shown + 1);
  h.program.KeyDown(N::WYZ, 0, 13, 0);
  // Enter is the operator's own save, so it warns again although the two saves before it stayed
  // silent.
  EXPECT_EQ(h.window.message.shows, shown + 2);

  // Once it can be written again, a later failure is told again.
  std::filesystem::remove(ConfPath(h));
  // A successful save ends the silence, which is why the next failure warns even though the
  // program makes that save by itself.
  h.program.settings.Conf_save();
  EXPECT_NE(ReadConf(h).find("УДАР= 9"), std::string::npos);
  std::filesystem::remove(ConfPath(h));
  std::filesystem::create_directory(ConfPath(h));
  h.program.settings.Conf_save();
  EXPECT_EQ(h.window.message.shows, shown + 3);
  // The settings still cannot be written here, and the program must end all the same.
  EXPECT_THROW(h.program.lifecycle.Form_QueryUnload(), ProgramEnded);
}

TEST(ConfLoad, AFirstStartThatCannotWriteSaysThatInstead) {
  Harness h;
  testing::FaultyFiles full("conf.ini");
  // Failing from the first call on means that not even the new file can be created.
  full.failFrom = 1;
  h.platform.files = &full;
  h.program.lifecycle.Form_Load();
  ExpectDefaultsApplied(h);
  // A single message: the warning takes the place of the first-start text, which would otherwise
  // be followed or hidden by it.
  EXPECT_EQ(h.window.message.shows, 1u);
  EXPECT_NE(h.window.message.text.find("Не удалось записать файл настроек"), std::string::npos);
}

TEST(FormQueryUnload, ClosingTheWindowRewritesTheSettings) {
  Harness h;
  h.program.lifecycle.Form_Load();
  // The value is typed but not applied, so it can reach the file only through the save made on
  // closing.
  Type(h, N::WWD, 1, "4");
  EXPECT_THROW(h.program.lifecycle.Form_QueryUnload(), ProgramEnded);
  EXPECT_NE(ReadConf(h).find("\r\nОБ_Y= 4\r\n"), std::string::npos);
}

// The save fails at each of its calls in turn (creating the new file, each write, the flush, the
// rename), with writes that go through whole and writes that take half at a time: conf.ini holds
// the old settings or the new ones in full, nothing is left beside it, and the warning tells the
// truth: the next start has the old settings.
TEST(ConfSave, AFailureAtAnyCallLeavesTheOldFileOrTheNewOneWhole) {
  const std::string oldBytes = Utf8ToCp1251(kDefaultText);
  for (const bool halfWrites : {false, true}) {
    // A first run without a failure counts the calls of one save, and the loop below then fails
    // each of them in turn. The count is not fixed here, so it follows the code when a save takes
    // more or fewer steps.
    int calls = 0;
    {
      Harness h;
      testing::FaultyFiles files("conf.ini");
      files.halfWrites = halfWrites;
      h.platform.files = &files;
      h.program.settings.Conf_save();
      calls = files.calls;
    }
    // Guards against a loop that tests nothing. Whole writes need at least a create, a write, a
    // flush and a rename; half writes need several writes in place of one.
    ASSERT_GE(calls, halfWrites ? 10 : 4);
    for (int failAt = 1; failAt <= calls; ++failAt) {
      SCOPED_TRACE("call " + std::to_string(failAt) + (halfWrites ? " of half writes" : ""));
      Harness h;
      WriteBytes(ConfPath(h), oldBytes);
      h.program.lifecycle.Form_Load();
      // The faulty files are attached after Form_Load, so that the start goes well and the failure
      // falls on the save made by the Apply click.
      testing::FaultyFiles files("conf.ini");
      files.halfWrites = halfWrites;
      files.failFrom = failAt;
      h.platform.files = &files;
      h.program.Click(N::DSvis, 1);
      Type(h, N::WYZ, 0, "9");
      h.program.Click(N::Appy);
      // The old text must survive a failure at the last call too, so the new settings have to be
      // written beside the file and take its place by the rename alone.
      EXPECT_EQ(ReadConf(h), kDefaultText);
      EXPECT_NE(h.window.message.text.find("Настройки применены, но при следующем запуске будут прежними."),
                std::string::npos);
      std::vector<std::string> names;
      for (const auto& entry : std::filesystem::directory_iterator(h.platform.ProgramFolder()))
        names.push_back(entry.path().filename().string());
      // Exactly one name: a half-written new file must have been removed after the failure.
      EXPECT_EQ(names, std::vector<std::string>{"conf.ini"});
      // A second program on the same platform stands for the next start. It finds the old strike
      // time, as the warning said, with the leading space from the file.
      Program next(h.platform, h.driver);
      next.settings.Conf_load();
      EXPECT_EQ(next.window(N::WYZ).text, " 5");
    }
  }
}

TEST(ConfLoad, AFileSavedAsUtf8IsReadAsSuchAndWrittenBackInWindows1251) {
  const std::string edited = "ПЛОТНОСТЬ= 0\r\nУДАР= 9\r\nВС_Y= 7\n";
  // The same text is tried without and with the UTF-8 byte order mark. Its last line ends in a
  // bare LF, which has to be accepted as well.
  for (const std::string& bytes : {edited, "\xEF\xBB\xBF" + edited}) {
    Harness h;
    WriteBytes(ConfPath(h), bytes);
    h.program.lifecycle.Form_Load();
    EXPECT_FALSE(h.window.message.visible);
    EXPECT_EQ(h.state.StrikeTimes[0], 9000);
    EXPECT_EQ(h.state.StepTimes[5], 7000);
    EXPECT_EQ(h.state.MetrPIStan, 4723);
    h.program.settings.Conf_save();
    std::ifstream in(ConfPath(h), std::ios::binary);
    const std::string written(std::istreambuf_iterator<char>(in), {});
    // The save writes all ten lines: the three from the file keep their values and the missing
    // ones are filled in with defaults.
    EXPECT_EQ(written, Utf8ToCp1251("ПЛОТНОСТЬ= 0\r\nРЕЖИМ=False\r\nУДАР= 9\r\nВОЗВРАТ= 12\r\nОБ_X= 2\r\n"
                                    "ОБ_Y= 3\r\nГР_X= 2\r\nГР_Y= 6\r\nВС_X= 20\r\nВС_Y= 7\r\n"));
  }
}

// What stands at a path, as far as a test tells one thing from another: its kind, and the bytes of a
// file or the target of a link.
std::string WhatStandsAt(const std::filesystem::path& path) {
  const auto status = std::filesystem::symlink_status(path);
  if (std::filesystem::is_symlink(status)) return "link to " + std::filesystem::read_symlink(path).string();
  if (std::filesystem::is_fifo(status)) return "fifo";
  if (std::filesystem::is_directory(status)) return "folder";
  std::ifstream in(path, std::ios::binary);
  return "file " + std::string(std::istreambuf_iterator<char>(in), {});
}

struct Unreadable {
  const char* what;
  std::string reason;
};

// Puts at conf.ini something the program cannot read: a FIFO nobody writes to, a link planted to
// another file, a folder, a file far too long for settings, a file it may not read.
void MakeUnreadable(Harness& h, const std::string& what, const std::filesystem::path& target) {
  const std::filesystem::path conf = ConfPath(h);
  if (what == "fifo") {
    ASSERT_EQ(mkfifo(conf.c_str(), 0600), 0);
  } else if (what == "link") {
    std::filesystem::create_symlink(target, conf);
  } else if (what == "folder") {
    std::filesystem::create_directory(conf);
  } else if (what == "too long") {
    WriteBytes(conf, Utf8ToCp1251("УДАР= 40\r\n") + std::string(70000, ' '));
  } else {
    WriteBytes(conf, Utf8ToCp1251("УДАР= 40\r\n"));
    std::filesystem::permissions(conf, std::filesystem::perms::none);
  }
}

std::vector<Unreadable> UnreadableFiles() {
  std::vector<Unreadable> cases{{"fifo", "это не обычный файл"},
                                {"link", "это символическая ссылка"},
                                {"folder", "это не обычный файл"},
                                {"too long", "он слишком велик"}};
  // Whoever may read every file, as root may, is refused nothing.
  if (::geteuid() != 0) cases.push_back({"no access", "нет доступа"});
  return cases;
}

// Something at conf.ini that the program cannot read is not read, and the start does not wait on it:
// the defaults apply and the operator is told. It may well hold the operator's settings, so the
// program's own saves (at a load, at a job's start, at the end) leave it as it is, and a link's
// target too.
TEST(ConfLoad, AFileThatCannotBeReadIsToldOfAndLeftAsItIs) {
  for (const Unreadable& c : UnreadableFiles()) {
    SCOPED_TRACE(c.what);
    Harness h;
    const auto target = h.platform.ProgramFolder() / "elsewhere.txt";
    WriteBytes(target, Utf8ToCp1251("УДАР= 40\r\n"));
    MakeUnreadable(h, c.what, target);
    const std::string before = WhatStandsAt(ConfPath(h));

    h.program.lifecycle.Form_Load();
    ExpectDefaultsApplied(h);
    EXPECT_NE(h.window.message.text.find("не прочитан: " + c.reason + ".\rДействуют настройки по умолчанию."),
              std::string::npos);
    EXPECT_NE(h.window.message.text.find(
                  "Файл останется как есть, пока настройки не сохранены кнопкой «Применить»."),
              std::string::npos);
    Type(h, N::WYZ, 0, "9");
    h.program.settings.Conf_save();
    EXPECT_EQ(h.state.StrikeTimes[0], 9000) << "applied all the same";
    EXPECT_THROW(h.program.lifecycle.Form_QueryUnload(), ProgramEnded);

    EXPECT_EQ(WhatStandsAt(ConfPath(h)), before);
    EXPECT_EQ(WhatStandsAt(target), "file " + Utf8ToCp1251("УДАР= 40\r\n"));
    std::error_code ignored;
    std::filesystem::permissions(ConfPath(h), std::filesystem::perms::owner_all, ignored);
  }
}

// "Применить" is the operator's own save: it puts a settings file in the place of what could not be
// read (a link is replaced, its target left as it was), and from then on the program saves as ever.
TEST(ConfSave, TheOperatorsSaveReplacesWhatCouldNotBeRead) {
  for (const Unreadable& c : UnreadableFiles()) {
    if (std::string(c.what) == "folder") continue;  // a folder cannot be replaced by a file
    SCOPED_TRACE(c.what);
    Harness h;
    const auto target = h.platform.ProgramFolder() / "elsewhere.txt";
    WriteBytes(target, Utf8ToCp1251("УДАР= 40\r\n"));
    MakeUnreadable(h, c.what, target);
    h.program.lifecycle.Form_Load();
    h.program.message.Hide();

    h.program.Click(N::DSvis, 1);
    Type(h, N::WYZ, 0, "9");
    h.program.Click(N::Appy);
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(ConfPath(h))));
    EXPECT_NE(ReadConf(h).find("\r\nУДАР= 9\r\n"), std::string::npos);
    EXPECT_FALSE(h.window.message.visible);
    Type(h, N::WYZ, 0, "8");
    EXPECT_THROW(h.program.lifecycle.Form_QueryUnload(), ProgramEnded);
    EXPECT_NE(ReadConf(h).find("\r\nУДАР= 8\r\n"), std::string::npos);
    EXPECT_EQ(WhatStandsAt(target), "file " + Utf8ToCp1251("УДАР= 40\r\n"));
  }
}

}  // namespace
}  // namespace lumark
