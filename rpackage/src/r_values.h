#pragma once
// R's values as the glue makes and reads them, through R's own C API: the
// package needs no other package's code at run time, so that loading it
// costs no more than loading its library.

#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

#include <exception>
#include <string>
#include <utility>
#include <vector>

namespace r_values {

// An R value kept from the collector for as long as this lives, in any
// order of the others (R's list of precious objects, not its stack).
class Kept {
 public:
  explicit Kept(SEXP value) : value_(value) { R_PreserveObject(value_); }
  ~Kept() {
    if (value_ != nullptr) R_ReleaseObject(value_);
  }
  Kept(Kept&& other) noexcept : value_(std::exchange(other.value_, nullptr)) {}
  Kept(const Kept&) = delete;
  Kept& operator=(const Kept&) = delete;
  Kept& operator=(Kept&&) = delete;
  SEXP get() const { return value_; }

 private:
  SEXP value_;
};

// New vectors and matrices, kept.
inline Kept doubles(R_xlen_t size) { return Kept(Rf_allocVector(REALSXP, size)); }
inline Kept integers(R_xlen_t size) { return Kept(Rf_allocVector(INTSXP, size)); }
inline Kept logicals(R_xlen_t size) { return Kept(Rf_allocVector(LGLSXP, size)); }
inline Kept matrix(SEXPTYPE type, int rows, int columns) { return Kept(Rf_allocMatrix(type, rows, columns)); }
Kept doubles(const std::vector<double>& values);
Kept integers(const std::vector<int>& values);
// Strings as R's own bytes (the native encoding), as R's character vectors
// hold what a package gives them.
Kept strings(const std::vector<std::string>& values);
inline Kept string(const std::string& value) { return strings({value}); }
inline Kept number(double value) { return Kept(Rf_ScalarReal(value)); }
inline Kept whole_number(int value) { return Kept(Rf_ScalarInteger(value)); }
inline Kept truth(bool value) { return Kept(Rf_ScalarLogical(value ? TRUE : FALSE)); }

// A list of named values, made once all are in.
class NamedList {
 public:
  NamedList& add(std::string name, Kept value) {
    names_.push_back(std::move(name));
    values_.push_back(std::move(value));
    return *this;
  }
  Kept make() const;

 private:
  std::vector<std::string> names_;
  std::vector<Kept> values_;
};

// The arguments as the R side hands them: one value each, or a vector of
// the type asked for (`as` converts one of another type, as R's
// as.double() and as.integer() do).
inline int whole_number_of(SEXP value) { return Rf_asInteger(value); }
inline double number_of(SEXP value) { return Rf_asReal(value); }
inline bool truth_of(SEXP value) { return Rf_asLogical(value) == TRUE; }
inline std::string string_of(SEXP value) { return CHAR(STRING_ELT(value, 0)); }
inline std::string string_of(SEXP strings, R_xlen_t at) { return CHAR(STRING_ELT(strings, at)); }
inline Kept as(SEXP value, SEXPTYPE type) {
  return Kept(static_cast<SEXPTYPE>(TYPEOF(value)) == type ? value : Rf_coerceVector(value, type));
}

// Thrown once the run's memory is freed, when the user interrupted it:
// the entry then lets R take the interrupt in.
struct Interrupted {};

// An R error (or interrupt) inside R code that the glue called: the jump
// R was making, which the entry resumes once the C++ objects are gone.
struct Jumped {
  SEXP token;
};

// `function(argument)`, evaluated in R's global environment; R's jump out
// of it becomes Jumped.
Kept call(SEXP function, SEXP argument);

// The body of an entry point from R, the value it gives. A C++ exception
// becomes an R error (and Interrupted R's interrupt) only once every C++
// object of the body is gone, since R's error leaves by a jump that runs
// no destructors. (An error of R's own inside the body, memory that R
// cannot have, leaves so too: what the body held is then lost, as in
// every package written in R's C API.)
[[noreturn]] void interrupt();
[[noreturn]] void fail(const char* message);
template <class Body>
SEXP entry(Body&& body) {
  // Outlives the body, for R's error to read.
  static std::string message;
  bool interrupted = false;
  SEXP jump = nullptr;
  try {
    // The value is released, and given to R before anything else is made.
    return body().get();
  } catch (const Interrupted&) {
    interrupted = true;
  } catch (const Jumped& jumped) {
    jump = jumped.token;
  } catch (const std::exception& error) {
    message = error.what();
  } catch (...) {
    message = "an unknown failure";
  }
  if (interrupted) interrupt();
  if (jump != nullptr) R_ContinueUnwind(jump);
  fail(message.c_str());
}

}  // namespace r_values
