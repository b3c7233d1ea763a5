// Checkpoint files of the optimiser library: one file channel with sequential binary records
// (a 4-byte little-endian length, the payload, the length again), the separator records that
// label each group, and the global checkpoint file "rv_global.chk" with the order in which
// the other checkpoint files are written and read.
//
// Files are written whole or not at all: every file of one checkpoint goes to "<name>.tmp"
// first and all of them are renamed over the previous files only when the last one is
// complete, so a run killed while writing leaves the previous checkpoint readable. Reading
// loads a file whole and checks every record against its frame and the items asked for, so a
// truncated or foreign file is reported and never read past its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "optimiser/rv_allocate_d.h"

namespace rivevu {

// One record: items appended for writing, or the payload of a record read back and taken
// item by item. A take past the end of the payload fails and leaves the item alone.
class CheckpointRecord {
 public:
  void put_bytes(const void* data, size_t n);
  void put_i(int32_t v) { put_bytes(&v, sizeof v); }
  void put_r(double v) { put_bytes(&v, sizeof v); }
  void put_l(logical v) { put_i(v ? 1 : 0); }
  template <typename T>
  void put(const Array<T>& a) { put_bytes(a.data(), a.size() * sizeof(T)); }
  template <typename T>
  void put_n(const T* a, size_t n) { put_bytes(a, n * sizeof(T)); }

  bool take_bytes(void* data, size_t n);
  bool take_i(int32_t& v) { return take_bytes(&v, sizeof v); }
  bool take_r(double& v) { return take_bytes(&v, sizeof v); }
  bool take_l(logical& v);
  bool take_b(bool& v);
  template <typename T>
  bool take(Array<T>& a) { return take_bytes(a.data(), a.size() * sizeof(T)); }
  template <typename T>
  bool take_n(T* a, size_t n) { return take_bytes(a, n * sizeof(T)); }
  // True when every byte of the payload has been taken.
  bool done() const { return pos_ == bytes_.size(); }

  std::vector<unsigned char>& bytes() { return bytes_; }
  const std::vector<unsigned char>& bytes() const { return bytes_; }
  void clear() {
    bytes_.clear();
    pos_ = 0;
  }

 private:
  std::vector<unsigned char> bytes_;
  size_t pos_ = 0;
};

enum class CheckpointStatus { ok, error, eof };

// The checkpoint channel. Creating or opening a file closes the one open before.
// checkpoint_write_record writes the record that `fill` makes.
void checkpoint_create(const std::string& name);
void checkpoint_write(const CheckpointRecord& record);
template <typename Fill>
void checkpoint_write_record(Fill fill) {
  CheckpointRecord r;
  fill(r);
  checkpoint_write(r);
}
bool checkpoint_exists(const std::string& name);
bool checkpoint_open(const std::string& name);
// Opens a checkpoint file to restart from; when it is missing or unreadable, warns "File <name>
// not found" and returns false.
bool checkpoint_open_for_reading(const std::string& name);
// The next record: eof at the end of the file, error for a frame cut short or damaged.
CheckpointStatus checkpoint_read(CheckpointRecord& record);
void checkpoint_close();
// The name of the file open on the channel (empty when none).
const std::string& checkpoint_name();
// Replaces the previous checkpoint files by every file written completely since the last
// commit; a file whose writing failed is dropped and its previous version kept.
void checkpoint_commit();

// Reads the next record and takes its items with `take`; the whole record must be consumed.
// A failure prints `error_text` or `eof_text` as a checkpoint warning, naming the record
// (the label of the group it belongs to) and the file, closes the file and returns false.
template <typename Take>
bool checkpoint_read_data(const char* error_text, const char* eof_text, const std::string& group,
                          Take take);
void checkpoint_warning(const std::string& text);

void write_separator(const std::string& label);
void read_separator(const std::string& label, bool& tok);

// Writes the global checkpoint and the files of the modules; with commit false the files stay
// pending, so that a caller's own file joins the same checkpoint before checkpoint_commit.
void rv_checkpoint_write(int32_t status, bool commit = true);
void rv_checkpoint_read(int32_t& status, bool& tok);

// The checkpoint files of the coordinate systems (HDLC, band, dimer), step former, line search,
// L-BFGS and the Lagrange-Newton search.
void rv_checkpoint_coords_write();
void rv_checkpoint_coords_read(bool& tok);
void rv_checkpoint_neb_write();
void rv_checkpoint_neb_read(bool& tok);
void rv_checkpoint_dimer_write();
void rv_checkpoint_dimer_read(bool& tok);
void rv_checkpoint_formstep_write();
void rv_checkpoint_formstep_read(bool& tok);
void rv_checkpoint_linesearch_write();
void rv_checkpoint_linesearch_read(bool& tok);
void rv_checkpoint_lbfgs_write();
void rv_checkpoint_lbfgs_read(bool& tok);
void rv_checkpoint_hdlc_write();
void rv_checkpoint_hdlc_read(bool& tok);
void rv_checkpoint_conint_write();
void rv_checkpoint_conint_read(bool& tok);

bool checkpoint_read_failed(CheckpointStatus status, bool complete, const char* error_text,
                            const char* eof_text, const std::string& group);

template <typename Take>
bool checkpoint_read_data(const char* error_text, const char* eof_text, const std::string& group,
                          Take take) {
  CheckpointRecord record;
  const CheckpointStatus status = checkpoint_read(record);
  const bool complete = status == CheckpointStatus::ok && take(record) && record.done();
  return !checkpoint_read_failed(status, complete, error_text, eof_text, group);
}

}  // namespace rivevu
