#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace lumark {

// The orders in which a job strikes the dots. The value is the index of the option of the pair
// "Принтер" / "Плоттер" that selects it.
enum class JobOrder { Printer = 0, Plotter = 1 };
inline constexpr std::array kJobOrders{JobOrder::Printer, JobOrder::Plotter};
// The order's name where it is written out in Latin letters (the estimates of lumark-tool).
std::string_view OrderName(JobOrder order);

struct Dot {
  int32_t x = 0;
  int32_t y = 0;
  friend bool operator==(const Dot&, const Dot&) = default;
};

// The pending marks of a dot map, seen through: it follows the map it is made on, which a search
// may see change at each of its yields (strikes confirmed, strikes taken back after a recovery).
class DotMap {
 public:
  DotMap(const int32_t& W, const int32_t& H, const std::vector<uint8_t>& pending)
      : width_(W), height_(H), pending_(pending) {}

  int32_t W() const { return width_; }
  int32_t H() const { return height_; }
  // False outside the map.
  bool IsPending(int32_t x, int32_t y) const;
  bool AnyPending() const;

 private:
  const int32_t& width_;
  const int32_t& height_;
  const std::vector<uint8_t>& pending_;
};

// What a search asks of the job it runs for: where the carriage stands, what has become of the job,
// and the yields that keep the machine and the window served while it looks over many dots.
class SearchHost {
 public:
  virtual ~SearchHost() = default;
  // The dot at which the carriage stands: the last one struck.
  virtual Dot Cursor() const = 0;
  virtual bool Cancelled() const = 0;
  virtual bool Online() const = 0;
  // Whether the operator still has the order that searches selected.
  virtual bool StillSelected() const = 0;
  // True once after each reopening of the link.
  virtual bool TakeLinkReopened() = 0;
  // Makes the strikes that the machine lost pending again.
  virtual void TakeBackLostStrikes() = 0;
  // Runs the main tick when nothing has been written to the machine for over a second.
  virtual void KeepAlive() = 0;
  // The same by sending the timings again, for a search that looks at many dots one by one.
  virtual void KeepAliveBySending() = 0;
};

// What an order asks of the job next.
struct NextDot {
  enum class Kind {
    Strike,    // strike `dot`, then ask again
    TurnOver,  // the order's turn in this pass of the job is over
    JobOver,   // nothing is left for this order to strike
  };
  Kind kind = Kind::TurnOver;
  Dot dot;
};

// An order of the dots. The job gives each selected order a turn in every pass of its main loop and
// strikes the dots the order names; the order keeps its own search state between the calls, from
// the start of the job (it is made afresh for each job).
class DotOrder {
 public:
  virtual ~DotOrder() = default;
  virtual NextDot Next(const DotMap& map, SearchHost& host) = 0;
};

std::unique_ptr<DotOrder> MakeDotOrder(JobOrder order);

}  // namespace lumark
