#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "job/StrikeAccount.h"

namespace lumark {
namespace {

using Kind = StrikeAccount::Step::Kind;
using Dots = std::vector<int32_t>;

constexpr int32_t kSession = 1;
constexpr StrikeAccount::Grid kGrid{.width = 20, .density = 1};

// The stream number of the strike byte of a dot sent, ten bytes a dot.
int64_t ByteOf(int32_t dot) {
  return 10 * (int64_t{dot} + 1);
}

// A device that got every byte up to that stream number.
StrikeAccount::WentOut UpTo(int64_t last) {
  return [last](int64_t number) { return number > 0 && number <= last; };
}

// What a job makes of the account's steps: the dots recorded and those taken back, each in order.
struct Done {
  Dots recorded;
  Dots takenBack;
  Done& operator+=(const StrikeAccount::Steps& steps) {
    for (const StrikeAccount::Step& step : steps)
      (step.kind == Kind::Record ? recorded : takenBack).push_back(step.index);
    return *this;
  }
};

Dots Range(int32_t from, int32_t to) {
  Dots dots;
  for (int32_t dot = from; dot < to; ++dot)
    dots.push_back(dot);
  return dots;
}

Dots operator+(Dots a, const Dots& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

void Send(StrikeAccount& account, int32_t dot, int32_t session = kSession, int32_t inputErrors = 0) {
  EXPECT_TRUE(account.Sending(dot, {.session = session, .inputErrors = inputErrors}).empty());
  account.Stamp(dot, ByteOf(dot), session);
}

// A job in session 1 whose machine showed its number before the first strike.
StrikeAccount Trusted() {
  StrikeAccount account;
  account.Start(kSession);
  account.Asking();
  account.AwaitAnswer(1);
  EXPECT_TRUE(account.Answered(true).steps.empty());
  return account;
}

// Dots 0 to count - 1 of row 0 sent in order by that job.
StrikeAccount TrustedWithSent(int32_t count) {
  StrikeAccount account = Trusted();
  for (int32_t dot = 0; dot < count; ++dot)
    Send(account, dot);
  return account;
}

// The confirmations of a dot each, weighed in turn, as long as the job goes on.
struct Weighed {
  Done done;
  bool stops = false;
};
Weighed Confirm(StrikeAccount& account, const Dots& confirmed, StrikeAccount::Line line = {kSession, 0},
                bool online = true) {
  Weighed weighed;
  for (const int32_t dot : confirmed) {
    const StrikeAccount::Verdict verdict = account.Confirm(dot, true, line, online);
    weighed.done += verdict.steps;
    if (verdict.stopForLostPosition) {
      weighed.stops = true;
      break;
    }
  }
  return weighed;
}

// Confirmations in order are recorded at once; the one that leaves nothing on account makes the
// next strike ask who the machine is, so that a machine switched off and on while idle is found out.
TEST(StrikeAccount, ConfirmationsInOrderAreRecorded) {
  const struct {
    const char* what;
    int32_t sent;
    Dots confirmed;
    StrikeAccount::Line line;
    bool online;
    Dots recorded;
    bool asks;
  } cases[] = {
      {"each in order", 5, {0, 1, 2}, {kSession, 0}, true, {0, 1, 2}, false},
      {"the last one sent", 3, {0, 1, 2}, {kSession, 0}, true, {0, 1, 2}, true},
      {"the last one sent, the link down", 3, {0, 1, 2}, {kSession, 0}, false, {0, 1, 2}, false},
      {"a dot not sent, with nothing on account", 0, {7}, {kSession, 0}, true, {7}, true},
      {"across a link recovery: the strikes before it may be lost",
       3,
       {2},
       {kSession + 1, 0},
       true,
       {2},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StrikeAccount account = TrustedWithSent(c.sent);
    const Weighed weighed = Confirm(account, c.confirmed, c.line, c.online);
    EXPECT_FALSE(weighed.stops);
    EXPECT_EQ(weighed.done.recorded, c.recorded);
    EXPECT_TRUE(weighed.done.takenBack.empty());
    EXPECT_EQ(account.WantsToAsk(), c.asks);
    for (const int32_t dot : c.confirmed)
      EXPECT_FALSE(account.Holds(dot)) << dot;
  }
}

// Confirmations that pass over strikes, or name dots that were not sent, put the machine in doubt:
// what it confirms is kept aside until it shows its number. Four misfits in a row stop the job, and
// the stop takes back what was kept aside and every strike written and not confirmed.
TEST(StrikeAccount, ConfirmationsPassingOverStrikesAreKeptAsideAndFourStopTheJob) {
  const struct {
    const char* what;
    Dots confirmed;
    bool stops;
    Dots recorded;     // as they come
    Dots onItsNumber;  // once the machine shows it kept its number
    Dots takenBackAtStop;
  } cases[] = {
      {"one passed over", {0, 2}, false, {0}, {1, 2}, {}},
      {"one passed over, then in order", {0, 2, 3, 4}, false, {0}, {1, 2, 3, 4}, {}},
      {"three passed over, then in order", {3, 4}, false, {}, Range(0, 5), {}},
      {"four passed over", {4}, true, {}, {}, Range(0, 10)},
      {"three passed over, then one more", {3, 5}, true, {}, {}, Range(0, 10)},
      {"a dot named that was not sent, then in order", {0, 15, 1}, false, {0}, {15, 1}, {}},
      {"four dots named that were not sent",
       {0, 15, 16, 17, 18},
       true,
       {0},
       {},
       Dots{15, 16, 17, 18} + Range(1, 10)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StrikeAccount account = TrustedWithSent(10);
    const Weighed weighed = Confirm(account, c.confirmed);
    EXPECT_EQ(weighed.stops, c.stops);
    EXPECT_EQ(weighed.done.recorded, c.recorded);
    EXPECT_TRUE(weighed.done.takenBack.empty());
    if (c.stops) {
      Done stop;
      stop += account.TakeBackAtStop(kSession, ByteOf(9), UpTo(ByteOf(9)));
      EXPECT_EQ(stop.takenBack, c.takenBackAtStop);
      EXPECT_TRUE(stop.recorded.empty());
      EXPECT_TRUE(account.Empty());
      continue;
    }
    EXPECT_TRUE(account.WantsToAsk());
    Done answered;
    answered += account.Answered(true).steps;
    EXPECT_EQ(answered.recorded, c.onItsNumber);
  }
}

// Strikes passed over since input was thrown away on the line are confirmations lost with it, not a
// machine that lost its count: they are recorded, and the account stays trusting.
TEST(StrikeAccount, StrikesPassedOverWithLineNoiseAreRecorded) {
  const struct {
    const char* what;
    std::function<int32_t(int32_t dot)> errorsWhenSent;
    Dots confirmed;
    int32_t errorsNow;
    bool doubts;
    Dots recorded;
  } cases[] = {
      {"noise since the first of them was sent", [](int32_t) { return 0; }, {4}, 1, false, Range(0, 5)},
      {"no noise since", [](int32_t) { return 1; }, {0, 3}, 1, true, {0}},
      {"noise only before the first of them was sent",
       [](int32_t dot) { return dot == 0 ? 0 : 1; },
       {0, 3},
       1,
       true,
       {0}},
      {"noise before the first of them and since",
       [](int32_t dot) { return dot == 0 ? 0 : 1; },
       {0, 3},
       2,
       false,
       Range(0, 4)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StrikeAccount account = Trusted();
    for (int32_t dot = 0; dot < 10; ++dot)
      Send(account, dot, kSession, c.errorsWhenSent(dot));
    Weighed weighed;
    for (const int32_t dot : c.confirmed) {
      const StrikeAccount::Verdict verdict =
          account.Confirm(dot, true, {.session = kSession, .inputErrors = c.errorsNow}, true);
      EXPECT_FALSE(verdict.stopForLostPosition);
      weighed.done += verdict.steps;
    }
    EXPECT_EQ(weighed.done.recorded, c.recorded);
    EXPECT_EQ(account.WantsToAsk(), c.doubts);
  }
}

// Five strikes on row 0 went to the device, none confirmed, when the link was lost; the machine found
// again says where its carriage stands. The strikes before that dot were made; that dot and those
// after it are struck again. A machine not found tells nothing: all of them are struck again.
TEST(StrikeAccount, ALostLinkTakesBackFromWhereTheMachineStands) {
  struct Case {
    std::string what;
    bool found;
    int32_t machineX, machineY;
    StrikeAccount::Grid grid;
    int64_t writtenUpTo;
    Dots recorded;
    Dots takenBack;
  };
  std::vector<Case> cases;
  for (int32_t at = 0; at < 5; ++at)
    cases.push_back({"standing at dot " + std::to_string(at), true, 2 * at, 0, kGrid, ByteOf(4), Range(0, at),
                     Range(at, 5)});
  cases.push_back({"standing at a dot not sent", true, 18, 0, kGrid, ByteOf(4), {}, Range(0, 5)});
  cases.push_back({"standing at the dot sent since", true, 14, 0, kGrid, ByteOf(4), {}, Range(0, 5)});
  cases.push_back({"standing on another row", true, 4, 2, kGrid, ByteOf(4), {}, Range(0, 5)});
  cases.push_back({"the search given up", false, 4, 0, kGrid, ByteOf(4), {}, Range(0, 5)});
  cases.push_back({"standing at dot 3, only two written", true, 6, 0, kGrid, ByteOf(1), {0, 1}, Range(2, 5)});
  cases.push_back({"at double density, standing at dot 2",
                   true,
                   2,
                   0,
                   {.width = 20, .density = 2},
                   ByteOf(4),
                   {0, 1},
                   Range(2, 5)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StrikeAccount account = TrustedWithSent(5);
    constexpr int32_t kNewSession = kSession + 1;
    if (c.found) account.Found(kNewSession, c.machineX, c.machineY);
    Send(account, 7, kNewSession);  // sent after it was found: no answer to where it had got to

    Done done;
    done += account.TakeBackLost(kNewSession, c.grid, UpTo(c.writtenUpTo));
    EXPECT_EQ(done.recorded, c.recorded);
    EXPECT_EQ(done.takenBack, c.takenBack);
    EXPECT_TRUE(account.Holds(7)) << "a strike of the new session stays on account";
    EXPECT_TRUE(account.WantsToAsk()) << "it may have been switched off and on while the job waited";
    EXPECT_TRUE(account.TakeBackLost(kNewSession, c.grid, UpTo(c.writtenUpTo)).empty()) << "only once";
  }
}

// What the machine confirmed in a doubt before the link was lost is trusted when it is found by the
// number it was given, and struck again when it is not found.
TEST(StrikeAccount, ALostLinkSettlesTheSuspectsByWhetherTheMachineWasFound) {
  for (const bool found : {true, false}) {
    SCOPED_TRACE(found ? "found" : "not found");
    StrikeAccount account = TrustedWithSent(3);
    account.Doubt();
    ASSERT_EQ(Confirm(account, {0}).done.recorded, Dots{});
    if (found) account.Found(kSession + 1, 2, 0);
    Done done;
    done += account.TakeBackLost(kSession + 1, kGrid, UpTo(ByteOf(2)));
    EXPECT_EQ(done.recorded, found ? Dots{0} : Dots{});
    EXPECT_EQ(done.takenBack, found ? (Dots{1, 2}) : (Dots{0, 1, 2}));
  }
}

// The machine threw away what it received up to a stream number: the strikes written by then and not
// confirmed are struck again; those still queued, and those of another session, stay on account.
TEST(StrikeAccount, AResynchronisationTakesBackWhatWasWrittenUpToItsStreamNumber) {
  const struct {
    const char* what;
    int64_t resyncFrom;
    int32_t session;
    Dots takenBack;
  } cases[] = {
      {"before any strike", 5, kSession, {}},
      {"after the third", ByteOf(2), kSession, {0, 1, 2}},
      {"inside the fourth", ByteOf(3) - 1, kSession, {0, 1, 2}},
      {"after the last written", ByteOf(6), kSession, Range(0, 7)},
      {"after the last queued", ByteOf(9), kSession, Range(0, 7)},
      {"in a later session", ByteOf(9), kSession + 1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StrikeAccount account = TrustedWithSent(10);
    EXPECT_TRUE(account.Sending(12, {kSession, 0}).empty());  // on account, its queueing not yet seen
    Done done;
    done += account.TakeBackDiscarded(c.session, c.resyncFrom, UpTo(ByteOf(6)));
    EXPECT_EQ(done.takenBack, c.takenBack);
    EXPECT_TRUE(done.recorded.empty());
    for (const int32_t dot : Range(0, 10) + Dots{12}) {
      const bool takenBack = std::find(c.takenBack.begin(), c.takenBack.end(), dot) != c.takenBack.end();
      EXPECT_EQ(account.Holds(dot), !takenBack) << dot;
    }
  }
}

// A machine switched off and on under the job: three strikes confirmed and recorded, then the reset.
// Its number tells when it is asked; confirmations that no longer fit tell without it. Either stops
// the job, and every strike not recorded is struck again.
TEST(StrikeAccount, AResetIsSeenByTheNumberOrByConfirmationsThatNoLongerFit) {
  const struct {
    const char* what;
    std::function<StrikeAccount::Verdict(StrikeAccount&)> seen;
    bool stops;
    Dots recorded;
    Dots takenBackAtStop;
  } cases[] = {
      {"its number kept", [](StrikeAccount& a) { return a.Answered(true); }, false, {3, 4}, {}},
      {"its number lost", [](StrikeAccount& a) { return a.Answered(false); }, true, {}, Range(3, 10)},
      {"its new count names dots not sent",
       [](StrikeAccount& a) {
         StrikeAccount::Verdict verdict;
         for (const int32_t dot : {40, 41, 42, 43})
           if (!verdict.stopForLostPosition) verdict = a.Confirm(dot, true, {kSession, 0}, true);
         return verdict;
       },
       true,
       {},
       Dots{3, 4, 40, 41, 42, 43} + Range(5, 10)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StrikeAccount account = TrustedWithSent(10);
    ASSERT_EQ(Confirm(account, {0, 1, 2}).done.recorded, (Dots{0, 1, 2}));
    account.Doubt();  // the machine asked to resynchronise
    ASSERT_TRUE(Confirm(account, {3, 4}).done.recorded.empty()) << "kept aside";
    const StrikeAccount::Verdict verdict = c.seen(account);
    EXPECT_EQ(verdict.stopForLostPosition, c.stops);
    Done done;
    done += verdict.steps;
    EXPECT_EQ(done.recorded, c.recorded);
    if (!c.stops) continue;
    Done stop;
    stop += account.TakeBackAtStop(kSession, ByteOf(9), UpTo(ByteOf(9)));
    EXPECT_EQ(stop.takenBack, c.takenBackAtStop);
    EXPECT_TRUE(account.Empty());
  }
}

// The end of a job, after the machine was asked to work off everything: written strikes are made,
// unwritten ones and those of a doubt struck again; after a lost link, as where the machine stood
// says. A machine let go without an answer leaves every strike it has not confirmed to strike.
TEST(StrikeAccount, TheEndOfAJobSettlesEverythingOnAccount) {
  const struct {
    const char* what;
    std::function<void(StrikeAccount&)> before;
    int32_t session;
    int64_t writtenUpTo;
    bool answered;
    Dots recorded;
    Dots takenBack;
  } cases[] = {
      {"trusted, everything written", [](StrikeAccount&) {}, kSession, ByteOf(4), true, {2, 3, 4}, {}},
      {"trusted, two dropped with the queue", [](StrikeAccount&) {}, kSession, ByteOf(2), true, {2}, {3, 4}},
      {"in doubt",
       [](StrikeAccount& a) { ASSERT_FALSE(Confirm(a, {3}).stops); },
       kSession,
       ByteOf(4),
       true,
       {},
       {2, 3, 4}},
      {"after a lost link, found at dot 3",
       [](StrikeAccount& a) { a.Found(kSession + 1, 6, 0); },
       kSession + 1,
       ByteOf(4),
       true,
       {2},
       {3, 4}},
      {"let go without an answer", [](StrikeAccount&) {}, kSession, ByteOf(4), false, {}, {2, 3, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StrikeAccount account = TrustedWithSent(5);
    ASSERT_EQ(Confirm(account, {0, 1}).done.recorded, (Dots{0, 1}));
    c.before(account);
    Done done;
    done += c.answered ? account.Settle(c.session, kGrid, UpTo(c.writtenUpTo)) : account.LetGoUnanswered();
    EXPECT_EQ(done.recorded, c.recorded);
    EXPECT_EQ(done.takenBack, c.takenBack);
    EXPECT_TRUE(account.Empty());
  }
}

// A doubt that begins while another is unresolved keeps what the first kept aside: the machine may
// have lost its count at the first. Its number then settles both.
TEST(StrikeAccount, ADoubtBegunInsideADoubtKeepsTheFirstOnesSuspects) {
  for (const bool numberKept : {true, false}) {
    SCOPED_TRACE(numberKept ? "number kept" : "number lost");
    StrikeAccount account = TrustedWithSent(10);
    ASSERT_EQ(Confirm(account, {0, 2}).done.recorded, Dots{0}) << "1 passed over: the first doubt";
    account.Doubt();  // a resynchronisation inside it
    ASSERT_TRUE(Confirm(account, {3}).done.recorded.empty());
    const StrikeAccount::Verdict verdict = account.Answered(numberKept);
    EXPECT_EQ(verdict.stopForLostPosition, !numberKept);
    Done done;
    done += verdict.steps;
    if (!numberKept) done += account.TakeBackAtStop(kSession, ByteOf(9), UpTo(ByteOf(9)));
    EXPECT_EQ(done.recorded, numberKept ? (Dots{1, 2, 3}) : Dots{});
    EXPECT_EQ(done.takenBack, numberKept ? Dots{} : Range(1, 10));
  }
  // Once the first is resolved, a new doubt keeps aside only what comes after it.
  StrikeAccount account = TrustedWithSent(10);
  ASSERT_FALSE(Confirm(account, {0, 2}).stops);
  Done first;
  first += account.Answered(true).steps;
  EXPECT_EQ(first.recorded, (Dots{1, 2}));
  account.Doubt();
  ASSERT_FALSE(Confirm(account, {3}).stops);
  Done second;
  second += account.Answered(true).steps;
  EXPECT_EQ(second.recorded, Dots{3});
}

// When the machine is asked who it is with the next strike, and which answers are awaited.
TEST(StrikeAccount, TheMachineIsAskedWhoItIsWhenInDoubt) {
  const struct {
    const char* what;
    std::function<void(StrikeAccount&)> events;
    bool asks;
    bool awaits;
  } cases[] = {
      {"a new job", [](StrikeAccount& a) { a.Start(kSession); }, true, false},
      {"asked once",
       [](StrikeAccount& a) {
         a.Start(kSession);
         a.Asking();
         a.AwaitAnswer(5);
       },
       false, true},
      {"a doubt begun while the request goes out",
       [](StrikeAccount& a) {
         a.Start(kSession);
         a.Asking();
         a.Doubt();
         a.AwaitAnswer(5);
       },
       true, true},
      {"a strike queued behind the request confirmed: its answer was lost",
       [](StrikeAccount& a) {
         a.Start(kSession);
         a.Asking();
         a.AwaitAnswer(5);
         Send(a, 0);
         Send(a, 1);
         ASSERT_FALSE(Confirm(a, {0}).stops);
       },
       true, false},
      {"a strike queued before the request confirmed",
       [](StrikeAccount& a) {
         a.Start(kSession);
         Send(a, 0);
         Send(a, 1);
         a.Asking();
         a.AwaitAnswer(ByteOf(1) + 7);
         ASSERT_FALSE(Confirm(a, {0}).stops);
       },
       false, true},
      {"answered, strikes on account",
       [](StrikeAccount& a) {
         a = TrustedWithSent(3);
         ASSERT_FALSE(Confirm(a, {0}).stops);
       },
       false, false},
      {"a resynchronisation",
       [](StrikeAccount& a) {
         a = Trusted();
         a.Doubt();
       },
       true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StrikeAccount account;
    c.events(account);
    EXPECT_EQ(account.WantsToAsk(), c.asks);
    EXPECT_EQ(account.AwaitsAnswer(), c.awaits);
  }
}

// More strikes than the bridge chip and the queue can hold cannot all be on their way: the oldest
// beyond them was made, and is recorded, or kept aside in a doubt.
TEST(StrikeAccount, TheOldestBeyondWhatCanBeOnTheWayIsMade) {
  for (const bool inDoubt : {false, true}) {
    SCOPED_TRACE(inDoubt ? "in doubt" : "trusted");
    StrikeAccount account = TrustedWithSent(static_cast<int32_t>(StrikeAccount::kMostInFlight));
    if (inDoubt) account.Doubt();
    Done done;
    done += account.Sending(5000, {kSession, 0});
    EXPECT_EQ(done.recorded, inDoubt ? Dots{} : Dots{0});
    EXPECT_FALSE(account.Holds(0));
    EXPECT_TRUE(account.Holds(5000));
  }
}

}  // namespace
}  // namespace lumark
