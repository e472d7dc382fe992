// The books replayed from a chain's leaves, one leaf at a time: each leaf restored to the books'
// spine (its chain checked), and each record made again on the books, which it must be written
// exactly as the books write it. The rebuild from an export and head office's check both replay
// through this, so that the same leaves get the same verdict wherever they are read.
#pragma once

#include <memory>

#include "halvercott/books/rebuilt_books.hpp"
#include "halvercott/common.hpp"
#include "halvercott/spine/audit_spine.hpp"

namespace halvercott {

class BookReplay {
 public:
  BookReplay();
  BookReplay(const BookReplay&) = delete;
  BookReplay& operator=(const BookReplay&) = delete;
  ~BookReplay();

  // Takes the next leaf of the chain. Fails as rebuild_books documents ("leaf {p}: …"); after a
  // failure the books are as the leaves before left them.
  [[nodiscard]] Status leaf(const AuditLeaf& leaf);

  // After the last leaf: fails when a posting announced has no record.
  [[nodiscard]] Status end() const;

  // The books so far.
  [[nodiscard]] RebuiltBooks& books();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace halvercott
