/*
 * Answers what an operator's action does now: the situation is worked out afresh from the state,
 * the operation and the decoder, and only Decide tells refusals.
 */
#include "core/RunningOperation.h"

#include <string>

#include "core/MessageWindow.h"
#include "link/MessageDecoder.h"

namespace lumark {

Situation RunningOperation::Now() const {
  return CurrentSituation(p_.state, operation_, p_.decoder.Resynchronising());
}

Verdict RunningOperation::Decide(OperatorAction action) {
  const Decision decision = Weigh(action);
  if (decision.verdict == Verdict::Refuse)
    p_.message.Msg(std::string(decision.message), kMainCaptionTitle, kOk, icon::kWarning);
  return decision.verdict;
}

}  // namespace lumark
