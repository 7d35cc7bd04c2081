#include "core/OperatorActions.h"

#include "core/State.h"

namespace lumark {

namespace {

using V = Verdict;
using O = Operation;
using L = LinkSituation;
using A = OperatorAction;

constexpr std::size_t kActions = kOperatorActions.size();
using Row = std::array<Decision, kActions>;

constexpr char kPauseOnlyInAJob[] = "Пауза действует только во время гравировки.";

constexpr char kPictureInAJob[] = "Идёт гравировка: изображение не загружено.";
constexpr char kPictureInAWalk[] = "Идёт обход: изображение не загружено.";
constexpr char kPictureInAMove[] = "Идёт перемещение каретки: изображение не загружено.";
constexpr char kPictureInATest[] = "Идёт проверка станка: изображение не загружено.";
constexpr char kPictureInASearch[] = "Идёт восстановление связи: изображение не загружено.";

constexpr char kStartInAWalk[] = "Идёт обход: гравировка не начата.";
constexpr char kStartInAMove[] = "Идёт перемещение каретки: гравировка не начата.";
constexpr char kStartInATest[] = "Идёт проверка станка: гравировка не начата.";
constexpr char kStartInALoad[] = "Идёт загрузка изображения: гравировка не начата.";
constexpr char kStartInASearch[] = "Идёт восстановление связи: гравировка не начата.";
constexpr char kStartInAResync[] = "Идёт синхронизация со станком: гравировка не начата.";

constexpr char kSelectInALoad[] = "Идёт загрузка изображения: станок не выбран.";

constexpr Decision Take{V::Take, {}};
constexpr Decision Ignore{V::Ignore, {}};
constexpr Decision Defer{V::Defer, {}};
constexpr Decision Hold{V::Hold, {}};
constexpr Decision LetGo{V::LetGo, {}};
constexpr Decision Refuse(std::string_view message) {
  return {V::Refuse, message};
}

// What each action does during each operation, the link in hand or none; the columns stand in the
// order of kOperatorActions: Отмена, Пауза, the close, Выбрать/Отключить, a picture, Старт.
// Nothing is loaded under an operation and no job starts inside one: either would take the machine
// or the map from under it. A picture is refused rather than kept for later, so that nothing
// replaces the map (and the job in memory) behind the operator's back once the operation is over.
// "Пауза" holds only a job; elsewhere a toggle left pressed would say that something stands still.
constexpr std::array<Row, kOperations.size()> kByOperation{{
    /* None */ {Take, Take, LetGo, Take, Take, Take},
    /* Job */ {Take, Hold, LetGo, Take, Refuse(kPictureInAJob), Ignore},
    /* Walk */
    {Take, Refuse(kPauseOnlyInAJob), LetGo, Take, Refuse(kPictureInAWalk), Refuse(kStartInAWalk)},
    /* StartPointMove */
    {Take, Refuse(kPauseOnlyInAJob), LetGo, Take, Refuse(kPictureInAMove), Refuse(kStartInAMove)},
    /* MachineTest */
    {Take, Refuse(kPauseOnlyInAJob), LetGo, Take, Refuse(kPictureInATest), Refuse(kStartInATest)},
    // The load has no cancel, and it has let go of the machine at its start.
    /* PictureLoad */
    {Ignore, Refuse(kPauseOnlyInAJob), LetGo, Refuse(kSelectInALoad), Defer, Refuse(kStartInALoad)},
}};

// Where the link's own situation decides instead of the operation.
enum class Precedence : uint8_t {
  AsTheOperation,            // the operation's verdict stands
  WhereTheOperationTakesIt,  // this verdict replaces the operation's "taken"
  Always,                    // this verdict, whatever the operation says
};
struct LinkCell {
  Precedence precedence;
  Decision decision;
};
using LinkRow = std::array<LinkCell, kActions>;

constexpr LinkCell kAsTheOperation{Precedence::AsTheOperation, {}};
constexpr LinkCell WhereTaken(Decision decision) {
  return {Precedence::WhereTheOperationTakesIt, decision};
}
constexpr LinkCell Always(Decision decision) {
  return {Precedence::Always, decision};
}

// The search is looked at before anything else by the select button and the close: while a pass
// asks a device who it is the link is online for a moment, and that device (perhaps another machine
// of the bus) is neither to be let go of nor sent anything. A resynchronisation answer is a few
// hundred bytes: a picture waits for its end rather than letting go of the machine in its middle.
constexpr std::array<LinkRow, kLinkSituations.size()> kByLink{{
    /* Online */
    {kAsTheOperation, kAsTheOperation, kAsTheOperation, WhereTaken(LetGo), kAsTheOperation, kAsTheOperation},
    /* NoMachine */
    {kAsTheOperation, kAsTheOperation, kAsTheOperation, WhereTaken({V::Open, {}}), kAsTheOperation,
     kAsTheOperation},
    /* Search */
    {WhereTaken({V::EndTheSearch, {}}), kAsTheOperation, Always({V::LetGoSendingNothing, {}}),
     Always({V::GiveUpTheSearch, {}}), WhereTaken(Refuse(kPictureInASearch)),
     WhereTaken(Refuse(kStartInASearch))},
    /* Resynchronisation */
    {WhereTaken(Defer), kAsTheOperation, kAsTheOperation, WhereTaken(LetGo), WhereTaken(Defer),
     WhereTaken(Refuse(kStartInAResync))},
}};

constexpr std::size_t At(auto value) {
  return static_cast<std::size_t>(value);
}

// The words of docs/faults.md.
std::string_view NameOf(Operation operation) {
  switch (operation) {
    case O::None:
      return "nothing runs";
    case O::Job:
      return "job";
    case O::Walk:
      return "walk";
    case O::StartPointMove:
      return "start-point move";
    case O::MachineTest:
      return "machine test";
    case O::PictureLoad:
      return "picture load";
  }
  return "";
}

std::string_view NameOf(LinkSituation link) {
  switch (link) {
    case L::Online:
      return "machine online";
    case L::NoMachine:
      return "no machine (none selected, let go, a failure reported, a reset stop)";
    case L::Search:
      return "link search";
    case L::Resynchronisation:
      return "resynchronisation";
  }
  return "";
}

std::string_view NameOf(OperatorAction action) {
  switch (action) {
    case A::Cancel:
      return "\"Отмена\"";
    case A::Pause:
      return "\"Пауза\"";
    case A::CloseWindow:
      return "closing the window";
    case A::Select:
      return "\"Выбрать\" / \"Отключить\"";
    case A::Picture:
      return "a drop, a paste, \"Открыть\"";
    case A::Start:
      return "\"Старт\" / \"Продолжить\"";
  }
  return "";
}

std::string InWords(Decision decision) {
  switch (decision.verdict) {
    case V::Take:
      return "taken";
    case V::Ignore:
      return "nothing";
    case V::Refuse:
      return "refused: «" + std::string(decision.message) + "»";
    case V::Defer:
      return "waits for its end";
    case V::Hold:
      return "holds the job until let up or \"Отмена\"";
    case V::EndTheSearch:
      return "ends the search";
    case V::GiveUpTheSearch:
      return "gives the search up";
    case V::LetGo:
      return "lets go of the machine";
    case V::LetGoSendingNothing:
      return "lets go, sending nothing";
    case V::Open:
      return "opens the selected machine";
  }
  return "";
}

std::string InWords(LinkCell cell) {
  switch (cell.precedence) {
    case Precedence::AsTheOperation:
      return "as the operation";
    case Precedence::WhereTheOperationTakesIt:
      return InWords(cell.decision) + " where the operation takes it";
    case Precedence::Always:
      return InWords(cell.decision);
  }
  return "";
}

std::string HeaderRow(std::string_view first) {
  std::string text = "| " + std::string(first) + " |";
  std::string rule = "|---|";
  for (const A action : kOperatorActions) {
    text += " " + std::string(NameOf(action)) + " |";
    rule += "---|";
  }
  return text + "\n" + rule + "\n";
}

}  // namespace

Decision Decide(Situation situation, OperatorAction action) {
  const Decision byOperation = kByOperation[At(situation.operation)][At(action)];
  const LinkCell byLink = kByLink[At(situation.link)][At(action)];
  switch (byLink.precedence) {
    case Precedence::AsTheOperation:
      return byOperation;
    case Precedence::WhereTheOperationTakesIt:
      return byOperation.verdict == V::Take ? byLink.decision : byOperation;
    case Precedence::Always:
      return byLink.decision;
  }
  return byOperation;
}

Situation CurrentSituation(const State& state, Operation operation, bool resynchronising) {
  // Between its passes and while a pass asks a device who it is (online for a moment): a link that
  // is lost and not yet searched for still meets the operation as it was.
  if (state.Link.Searching()) return {operation, L::Search};
  if (resynchronising) return {operation, L::Resynchronisation};
  if (state.LinkCode == link_code::kOnline) return {operation, L::Online};
  return {operation, L::NoMachine};
}

std::string DecisionTableText() {
  std::string text = HeaderRow("operation");
  for (const O operation : kOperations) {
    text += "| " + std::string(NameOf(operation)) + " |";
    for (const A action : kOperatorActions)
      text += " " + InWords(kByOperation[At(operation)][At(action)]) + " |";
    text += "\n";
  }
  text += "\n" + HeaderRow("link");
  for (const L link : kLinkSituations) {
    text += "| " + std::string(NameOf(link)) + " |";
    for (const A action : kOperatorActions)
      text += " " + InWords(kByLink[At(link)][At(action)]) + " |";
    text += "\n";
  }
  return text;
}

}  // namespace lumark
