/*
 * Digests a batch of names on the workers and gathers the results as text, one slot per name.
 * DigestNames sizes the result vector first and lends it to a DigestSteps, which hands out indexes
 * in Next, digests in Work and fills the slots in Deliver. The row, the names and the passed-over
 * file are borrowed as well, so they must all outlive RunInOrder.
 */
#include "audit/fresh_digests.hpp"

#include "digest/file_digest.hpp"
#include "run/file_step.hpp"
#include "run/ordered_run.hpp"

namespace multisum::audit {
namespace {

struct NameItem {
  std::size_t index = 0;
  digest::FileDigest result;
};

class DigestSteps final : public run::Steps<NameItem> {
 public:
  DigestSteps(const digest::DigestRow& row, std::span<const char* const> names,
              run::WorkObserver* observer, const os::PassedOver& passed_over,
              std::vector<std::optional<std::string>>& digests)
      : row_(row),
        names_(names),
        step_(observer),
        passed_over_(passed_over),
        digests_(digests) {}

  bool Next(NameItem& item) override {
    if (next_ == names_.size()) return false;
    item.index = next_++;
    return true;
  }

  void Work(NameItem& item, run::Worker& worker) override {
    const std::string name = names_[item.index];
    item.result = step_.Digest(worker, row_, name, passed_over_);
  }

  // Each item fills its own entry, which Next never touches.
  bool Deliver(NameItem& item) override {
    // A name without a digest leaves its slot empty and the run goes on, so slot 2 still belongs
    // to names[2] when names[1] gave nothing.
    if (item.result.digest) digests_[item.index] = digest::RenderDigestText(*item.result.digest);
    return true;
  }

 private:
  const digest::DigestRow& row_;
  std::span<const char* const> names_;
  std::size_t next_ = 0;
  run::FileStep step_;
  const os::PassedOver& passed_over_;
  std::vector<std::optional<std::string>>& digests_;
};

}  // namespace

std::vector<std::optional<std::string>> DigestNames(
    const digest::DigestRow& row, std::span<const char* const> names, run::Workers& workers,
    run::WorkObserver* observer, const os::PassedOver& passed_over) {
  std::vector<std::optional<std::string>> digests(names.size());
  DigestSteps steps(row, names, observer, passed_over, digests);
  run::RunInOrder(steps, workers);
  return digests;
}

}  // namespace multisum::audit
