/*
 * Scores a whole text with one TextScorer, finished before its score is read.
 */
#include "engine/text_score.h"

namespace perekod {

std::int64_t ScoreText(std::u32string_view text) {
    TextScorer scorer;
    for (char32_t c : text) scorer.Feed(Classify(c));
    scorer.Finish();
    return scorer.Score();
}

}  // namespace perekod
