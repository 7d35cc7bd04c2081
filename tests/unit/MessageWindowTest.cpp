#include <gtest/gtest.h>

#include <string>

#include "core/Utf8.h"
#include "support/Harness.h"

namespace lumark {
namespace {

using testing::Harness;

// A Cyrillic text of the given number of characters (two bytes each in UTF-8).
std::string CyrillicText(std::size_t characters) {
  std::string text;
  for (std::size_t i = 0; i < characters; ++i)
    text += "ж";
  return text;
}

// The cases sit on both sides of each limit: two breaks up to 39 characters, one from 40 to 54,
// none from 55. Counting bytes would fail here, since 39 of these letters take 78 bytes and would
// get no break.
TEST(Msg, ShortTextsGetLeadingLineBreaksCountedInCharacters) {
  const struct {
    std::size_t length;
    std::size_t breaks;
  } cases[] = {{0, 2}, {39, 2}, {40, 1}, {54, 1}, {55, 0}, {120, 0}};
  for (const auto& c : cases) {
    Harness h;
    h.program.message.Msg(CyrillicText(c.length), "t", "OK", 0);
    EXPECT_EQ(h.window.message.text, std::string(c.breaks, '\r') + CyrillicText(c.length)) << c.length;
  }
}

TEST(Msg, ShowsTitleButtonIconAndBeeps) {
  Harness h;
  h.program.message.Msg("Гравировка выполнена", "Первый пуск", "OK", 1);
  const MessageWindowModel& m = h.window.message;
  EXPECT_TRUE(m.visible);
  EXPECT_EQ(h.window.MessageTitle(), "Первый пуск");
  EXPECT_EQ(m.button, "OK");
  EXPECT_EQ(m.icon, 1);
  EXPECT_EQ(h.platform.beeps, 1);
}

// "///" is the main window's caption as it stands while the message is shown: a job that ends under
// the message takes " (Гравировка)" off its title too. Any other title stays as it was given.
TEST(Msg, TripleSlashTitleIsTheMainWindowCaption) {
  Harness h;
  h.window.form.caption = "Лумарк  4.3.0 (Гравировка)";
  h.program.message.Msg("x", "///", "OK", 0);
  EXPECT_EQ(h.window.MessageTitle(), "Лумарк  4.3.0 (Гравировка)");
  h.window.form.caption = "Лумарк  4.3.0";
  EXPECT_EQ(h.window.MessageTitle(), "Лумарк  4.3.0");
  h.program.message.Msg("x", "", "OK", 0);
  EXPECT_EQ(h.window.MessageTitle(), "");
  h.program.message.Msg("x", "Первый пуск", "OK", 0);
  h.window.form.caption = "Лумарк  4.3.0 (Гравировка)";
  EXPECT_EQ(h.window.MessageTitle(), "Первый пуск");
}

TEST(Msg, SecondMessageReplacesTheFirstAndButtonHides) {
  Harness h;
  h.program.message.Msg("первое", "///", "OK", 0);
  // The first message is still open here. Messages do not queue, so one click is enough to leave
  // no window behind.
  h.program.message.Msg("второе", "///", "Да", 2);
  EXPECT_EQ(h.window.message.text, "\r\rвторое");
  EXPECT_EQ(h.window.message.button, "Да");
  EXPECT_EQ(h.window.message.shows, 2u);
  EXPECT_EQ(h.platform.beeps, 2);
  h.program.message.Button_Click();
  EXPECT_FALSE(h.window.message.visible);
}

// A question waits for the operator's answer and gives it back; its title is taken as a message's,
// and the message window stays as it was.
TEST(Ask, GivesTheAnswerUnderTheTitleOfAMessage) {
  for (const bool yes : {true, false}) {
    Harness h;
    h.window.form.caption = "Лумарк  4.3.0";
    h.platform.answerYes = yes;
    EXPECT_EQ(h.program.message.Ask("Начать гравировку заново?", "///"), yes);
    ASSERT_EQ(h.platform.questions.size(), 1u);
    EXPECT_EQ(h.platform.questions[0].title, "Лумарк  4.3.0");
    EXPECT_EQ(h.platform.questions[0].text, "Начать гравировку заново?");
    EXPECT_EQ(h.platform.beeps, 1);
    EXPECT_FALSE(h.window.message.visible);
  }
}

}  // namespace
}  // namespace lumark
