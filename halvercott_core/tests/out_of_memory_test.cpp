// A failed allocation inside any operation that changes state ends the process with
// "out of memory" and status 1: the operation neither throws nor returns. This executable
// replaces the global operator new with one that can be told to fail, so it runs on its own.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <utility>

#include "halvercott/agents/agent_fleet.hpp"
#include "halvercott/crm/crm_pipeline.hpp"
#include "halvercott/ledger/ledger.hpp"
#include "halvercott/mesh/branch_mesh.hpp"
#include "halvercott/sheet/sheet.hpp"
#include "halvercott/spine/event_bus.hpp"

#if defined(__linux__)
#include <sys/resource.h>

#include <fstream>
#endif

// Whether the compiler builds this with a sanitizer that reserves memory of its own (its shadow),
// which a limit on the address space would starve: told by the compiler's own sign, so that a
// sanitizer given in CMAKE_CXX_FLAGS counts as one given with HALVERCOTT_SANITIZE.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define HALVERCOTT_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define HALVERCOTT_UNDER_SANITIZER 1
#endif
#endif

namespace {

std::atomic<long> allocations{0};          // every allocation so far
std::atomic<long> failing_allocation{-1};  // the number of the allocation that fails, or -1

}  // namespace

// GCC pairs the inlined deletes below with the operator new it knows, not with this one.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
  if (allocations.fetch_add(1) == failing_allocation.load()) throw std::bad_alloc();
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace halvercott {
namespace {

// One object of every kind, with what the operations below need already in place.
struct Node {
  EventBus bus = EventBus::create(fixed_wall_clock(1700000000000));
  AuditSpine spine{fixed_wall_clock(1700000000000)};
  Ledger ledger{bus};
  CrmPipeline crm{bus};
  Sheet sheet;
  AgentFleet fleet{bus};
  BranchMesh mesh{bus};
  Voucher voucher;
  Deal deal;
  SheetRow row{{"date", TextCell{"2026-12-15"}}, {"amount", AmountCell{500}}};
  std::string longest_text;  // see "publish an event longer than any before"

  Node() {
    (void)ledger.add_account("cash_01", "Cash", AccountGroup::Cash);
    (void)ledger.add_account("sales_01", "Sales", AccountGroup::Sales);
    voucher.voucher_id = "VCH-1";
    voucher.entries = {{"cash_01", std::nullopt, 500, true},
                       {"sales_01", std::nullopt, 500, false}};
    Deal first;
    first.id = "deal_01";
    first.title = "First deal";
    crm.add_deal(std::move(first));
    deal.id = "deal_02";
    deal.title = "Second deal";
  }
};

struct Operation {
  const char* name;
  std::function<void(Node&)> run;
  std::function<void(Node&)> prepare = [](Node&) {};  // before allocations are counted
};

const Operation kOperations[] = {
    {"append a leaf", [](Node& n) { n.spine.append_leaf(R"({"a":1})"); }},
    {"publish",
     [](Node& n) {
       (void)n.bus.publish(FinancialsUpdated{1, 2, 3});
     }},
    // Longer each time than any before, so that the publication must grow the publishing
    // thread's text buffer: an allocation inside the publication itself.
    {"publish an event longer than any before",
     [](Node& n) {
       (void)n.bus.publish(DealWon{"deal_01", std::move(n.longest_text), std::nullopt, 1, "won"});
     },
     [](Node& n) {
       static std::size_t longest = std::size_t{1} << 12;
       longest *= 2;
       n.longest_text.assign(longest, 'x');
     }},
    {"add an account",
     [](Node& n) { (void)n.ledger.add_account("bank_01", "Bank", AccountGroup::Bank); }},
    {"post a voucher", [](Node& n) { (void)n.ledger.post_voucher(std::move(n.voucher)); }},
    {"add a deal", [](Node& n) { n.crm.add_deal(std::move(n.deal)); }},
    {"win a deal", [](Node& n) { (void)n.crm.mark_closed_won("deal_01"); }},
    {"add a sheet column", [](Node& n) { n.sheet.add_column("date", "Date", 12); }},
    {"add a sheet row", [](Node& n) { n.sheet.add_row(std::move(n.row)); }},
    {"register an agent",
     [](Node& n) { n.fleet.register_agent("agent_01", "Agent", AgentKind::Inventory, 1024); }},
    {"register a branch",
     [](Node& n) { n.mesh.register_branch("branch_01", "Branch", "127.0.0.1:9001"); }},
};

// How many allocations `operation` makes on a fresh node, once this thread has run it before
// (a publishing thread keeps its text buffer), as it will in the death test's child.
long allocations_of(const Operation& operation) {
  {
    Node warm_up;
    operation.prepare(warm_up);
    operation.run(warm_up);
  }
  Node node;
  operation.prepare(node);
  const long before = allocations.load();
  operation.run(node);
  return allocations.load() - before;
}

TEST(OutOfMemoryDeathTest, AFailedAllocationInAnOperationThatChangesStateEndsTheProcess) {
  for (const Operation& operation : kOperations) {
    SCOPED_TRACE(operation.name);
    const long count = allocations_of(operation);
    ASSERT_GT(count, 0);
    for (const long nth : {0L, count / 2, count - 1}) {
      SCOPED_TRACE(nth);
      EXPECT_EXIT(
          {
            Node node;
            operation.prepare(node);
            failing_allocation = allocations.load() + nth;
            operation.run(node);
          },
          ::testing::ExitedWithCode(EXIT_FAILURE), "^out of memory\n$");
    }
  }
}

#if defined(__linux__) && !defined(HALVERCOTT_UNDER_SANITIZER)
// Fills a spine until its leaf blocks are 2 MiB, leaves the process 1 MiB more address space
// than it has (room for small allocations, none for another block) and appends some 20 MB more.
[[noreturn]] void append_past_the_address_space() {
  AuditSpine spine(fixed_wall_clock(1700000000000));
  const std::string text(4000, 'x');
  for (int i = 0; i < 1500; ++i) spine.append_leaf(text);
  long pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  const auto limit = static_cast<rlim_t>(pages) * 4096 + (rlim_t{1} << 20);
  const rlimit address_space{limit, limit};
  if (setrlimit(RLIMIT_AS, &address_space) != 0) std::exit(3);
  for (int i = 0; i < 5000; ++i) spine.append_leaf(text);
  std::exit(0);
}

// The spine's leaves live in blocks of their own, allocated outside operator new: when the next
// one cannot be had, the process ends the same way instead of writing through a null block.
TEST(OutOfMemoryDeathTest, ALeafBlockThatCannotBeAllocatedEndsTheProcess) {
  EXPECT_EXIT(append_past_the_address_space(), ::testing::ExitedWithCode(EXIT_FAILURE),
              "^out of memory\n$");
}
#endif

}  // namespace
}  // namespace halvercott
