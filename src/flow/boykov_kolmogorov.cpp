// Boykov and Kolmogorov's augmenting paths on search trees, run once from no flow: the method
// and its state are in detail/search_trees.hpp, which the solver object keeps between solves.
#include <limits>
#include <type_traits>

#include "flow/detail/residual.hpp"
#include "flow/detail/search_trees.hpp"

namespace Flow::detail {
namespace {

template <class C, class T>
bk_outcome run_once(residual<C>& r, std::uint32_t s, std::uint32_t t, counters& work,
                    const bk_budget& budget, progress* report, cut_sides* sides) {
  search_trees<C, T> trees(r, s, t, report);
  bk_outcome outcome;
  outcome.finished = trees.run(budget);
  work = trees.work();
  if (outcome.finished && sides != nullptr) {
    trees.sides(sides->source, sides->sink);
    if (!sides->flow) {
      outcome.value = trees.value();  // what write_back() would return
      return outcome;
    }
  }
  outcome.value = trees.write_back();
  return outcome;
}

}  // namespace

template <class C>
bk_outcome boykov_kolmogorov(residual<C>& r, std::uint32_t s, std::uint32_t t, counters& work,
                             const bk_budget& budget, progress* report, cut_sides* sides) {
  if constexpr (std::is_same_v<C, std::int32_t>) {
    // 32-bit terminal residuals when all that leaves the source, and all that enters the sink,
    // fits in them: smaller working memory.
    std::int64_t out = 0;
    for (std::uint32_t a = r.first[s]; a < r.first[s + 1]; ++a) out += r.cap[a];
    std::int64_t in = 0;
    for (std::uint32_t a = r.first[t]; a < r.first[t + 1]; ++a) in += r.cap[r.pair[a]];
    constexpr std::int64_t limit = std::numeric_limits<std::int32_t>::max();
    if (out <= limit && in <= limit)
      return run_once<C, std::int32_t>(r, s, t, work, budget, report, sides);
    return run_once<C, std::int64_t>(r, s, t, work, budget, report, sides);
  } else {
    return run_once<C, amount>(r, s, t, work, budget, report, sides);
  }
}

template bk_outcome boykov_kolmogorov(residual<std::int32_t>&, std::uint32_t, std::uint32_t,
                                      counters&, const bk_budget&, progress*, cut_sides*);
template bk_outcome boykov_kolmogorov(residual<std::int64_t>&, std::uint32_t, std::uint32_t,
                                      counters&, const bk_budget&, progress*, cut_sides*);

}  // namespace Flow::detail
