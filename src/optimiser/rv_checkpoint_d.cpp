// The checkpoint channel, separator records and the global checkpoint file.
#include "optimiser/rv_checkpoint_d.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "optimiser/ri-vevu_d.h"
#include "optimiser/rv_global_module_d.h"

namespace rivevu {

namespace {

// checkpoint_commit compares names with this one to rename the global file after the others.
constexpr const char* kGlobalFile = "rv_global.chk";
constexpr size_t kLabelLength = 20;

// State of the one file in work, which is either written through out or read from in. Writing
// streams to a temporary file; reading loads the file whole, so that lengths can be checked
// against the bytes present before anything is copied.
struct Channel {
  std::string name;
  FILE* out = nullptr;  // writing: the temporary file
  // Once set, this stays set until the next checkpoint_create: later records are skipped and
  // checkpoint_close discards the temporary file.
  bool write_failed = false;
  std::vector<unsigned char> in;  // reading: the whole file
  size_t pos = 0;
  bool reading = false;
};

// There is a single channel, so opening or creating a file ends work on the one before it.
Channel channel;
// Files written completely since the last commit, in the order written.
std::vector<std::string> pending;

std::string TempName(const std::string& name) { return name + ".tmp"; }

// The count is stored lowest byte first whatever the byte order of the machine: 300 becomes the
// bytes 44, 1, 0, 0. A failure only sets the flag, so that a caller can write on and test once.
void PutCount(FILE* f, uint32_t n, bool& failed) {
  unsigned char b[4] = {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                        static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 24)};
  if (std::fwrite(b, 1, 4, f) != 4) failed = true;
}

// The position must not lie beyond the end, since the unsigned subtraction would wrap to a huge
// number and the test would pass.
bool GetCount(const std::vector<unsigned char>& in, size_t pos, uint32_t& n) {
  if (in.size() - pos < 4) return false;
  n = static_cast<uint32_t>(in[pos]) | static_cast<uint32_t>(in[pos + 1]) << 8 |
      static_cast<uint32_t>(in[pos + 2]) << 16 | static_cast<uint32_t>(in[pos + 3]) << 24;
  return true;
}

// Gives a label its fixed field of 20 characters, blanks in front: "END" becomes 17 blanks and the
// three letters. A longer label loses its tail, so two labels that agree in their first 20
// characters cannot be told apart.
std::string Label20(const std::string& label) {
  const std::string kept = label.substr(0, std::min(label.size(), kLabelLength));
  return std::string(kLabelLength - kept.size(), ' ') + kept;
}

std::string TrimRight(const std::string& s) {
  const size_t end = s.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

}  // namespace

void CheckpointRecord::put_bytes(const void* data, size_t n) {
  const auto* p = static_cast<const unsigned char*>(data);
  bytes_.insert(bytes_.end(), p, p + n);
}

// Takes n bytes or nothing: when too few remain, the position stays where it was. The position
// never passes the end through this method, so the subtraction cannot wrap. A length of zero skips
// memcpy, because an empty vector may hand out a null pointer.
bool CheckpointRecord::take_bytes(void* data, size_t n) {
  if (bytes_.size() - pos_ < n) return false;
  if (n > 0) std::memcpy(data, bytes_.data() + pos_, n);
  pos_ += n;
  return true;
}

bool CheckpointRecord::take_l(logical& v) {
  int32_t i = 0;
  if (!take_i(i)) return false;
  // A stored nonzero value of whatever size becomes 1, so flags compare equal after a restart.
  v = i != 0 ? 1 : 0;
  return true;
}

bool CheckpointRecord::take_b(bool& v) {
  logical l = 0;
  if (!take_l(l)) return false;
  v = l != 0;
  return true;
}

// Finishes the channel in either direction and may be called when nothing is open. A file that was
// written completely joins the pending list under its final name; a failed one is deleted, which
// leaves the last committed file of that name in place.
void checkpoint_close() {
  if (channel.out) {
    // Buffered data may reach the disk only now, so an error such as a full disk can first show in
    // fflush or fclose. Both results count before the file is accepted.
    if (std::fflush(channel.out) != 0) channel.write_failed = true;
    if (std::fclose(channel.out) != 0) channel.write_failed = true;
    channel.out = nullptr;
    if (channel.write_failed) {
      std::remove(TempName(channel.name).c_str());
    } else {
      pending.push_back(channel.name);
    }
  }
  channel.in.clear();
  channel.in.shrink_to_fit();
  channel.pos = 0;
  channel.reading = false;
  // The name is gone after this, so a message that quotes it has to be put together before the
  // close.
  channel.name.clear();
}

void checkpoint_create(const std::string& name) {
  checkpoint_close();
  channel.name = name;
  channel.write_failed = false;
  channel.out = std::fopen(TempName(name).c_str(), "wb");
  // With no file open, checkpoint_write does nothing and checkpoint_close adds nothing to the
  // pending list, so a failed open passes without ending the run.
  if (!channel.out) channel.write_failed = true;
}

// Frames the record with its length before and after the bytes; a 20-byte separator therefore
// takes 28 bytes in the file. The second count lets checkpoint_read notice a damaged length or a
// shifted position.
void checkpoint_write(const CheckpointRecord& record) {
  if (!channel.out || channel.write_failed) return;
  const auto n = static_cast<uint32_t>(record.bytes().size());
  PutCount(channel.out, n, channel.write_failed);
  if (n > 0 && std::fwrite(record.bytes().data(), 1, n, channel.out) != n)
    channel.write_failed = true;
  PutCount(channel.out, n, channel.write_failed);
}

void checkpoint_commit() {
  // The last file may still be open; closing it puts it on the pending list or drops it before the
  // renames start.
  checkpoint_close();
  // The global file last: it names the checkpoint as a whole.
  for (int pass = 0; pass < 2; ++pass)
    for (const std::string& name : pending)
      if ((name == kGlobalFile) == (pass == 1)) std::rename(TempName(name).c_str(), name.c_str());
  pending.clear();
}

bool checkpoint_exists(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  return f.good();
}

bool checkpoint_open(const std::string& name) {
  checkpoint_close();
  std::ifstream f(name, std::ios::binary);
  if (!f) return false;
  channel.in.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  channel.name = name;
  channel.reading = true;
  channel.pos = 0;
  return true;
}

// The existence test and the open lead to the same warning, so a file that is present but cannot
// be opened is also reported as not found.
bool checkpoint_open_for_reading(const std::string& name) {
  if (checkpoint_exists(name) && checkpoint_open(name)) return true;
  checkpoint_warning("File " + name + " not found");
  return false;
}

const std::string& checkpoint_name() { return channel.name; }

// Returns the next record and moves the position only on success. Too few bytes for the header,
// the data or the trailer count as end of file; a trailer that differs from the header counts as
// an error.
CheckpointStatus checkpoint_read(CheckpointRecord& record) {
  record.clear();
  if (!channel.reading || channel.pos == channel.in.size()) return CheckpointStatus::eof;
  uint32_t n = 0, trailer = 0;
  const size_t start = channel.pos;
  if (!GetCount(channel.in, start, n)) return CheckpointStatus::eof;
  // The length is widened before 4 is added, so a damaged count near 2^32 cannot wrap where size_t
  // is wider than 32 bits. For a separator at position 0, at least 24 bytes must follow the
  // header.
  if (channel.in.size() - start - 4 < static_cast<size_t>(n) + 4) return CheckpointStatus::eof;
  if (!GetCount(channel.in, start + 4 + n, trailer) || trailer != n) return CheckpointStatus::error;
  const auto first = channel.in.begin() + static_cast<std::ptrdiff_t>(start + 4);
  record.bytes().assign(first, first + n);
  // Skips both counts and the data: from 0, a 20-byte record leads to 28.
  channel.pos = start + 8 + n;
  return CheckpointStatus::ok;
}

void checkpoint_warning(const std::string& text) {
  std::printf("Checkpoint reading WARNING: %s\n", text.c_str());
}

// Returns true when the read has failed, after it has warned and closed the channel. A record that
// is framed correctly but does not yield its fields arrives with a status other than eof and so
// gets the error text.
bool checkpoint_read_failed(CheckpointStatus status, bool complete, const char* error_text,
                            const char* eof_text, const std::string& group) {
  if (complete) return false;
  const std::string where = " (" + channel.name + ", record of \"" + group + "\")";
  checkpoint_warning((status == CheckpointStatus::eof ? eof_text : error_text) + where);
  checkpoint_close();
  return true;
}

void write_separator(const std::string& label) {
  CheckpointRecord record;
  const std::string field = Label20(label);
  record.put_bytes(field.data(), field.size());
  checkpoint_write(record);
}

// Checks that the next record is the expected label, which shows that writer and reader agree on
// the position. On success the channel stays open at the record after it; in the other cases a
// warning is printed, the channel is closed and tok is false.
void read_separator(const std::string& label, bool& tok) {
  if (printl > 3) std::printf("Reading checkpoint: %s\n", label.c_str());
  tok = false;
  CheckpointRecord record;
  const CheckpointStatus status = checkpoint_read(record);
  const std::string trimmed = TrimRight(label);
  const std::string file = " (" + channel.name + ")";
  if (status == CheckpointStatus::eof) {
    checkpoint_warning("Error (EOF) reading file at separator " + trimmed + file);
  } else if (status == CheckpointStatus::error) {
    checkpoint_warning("Error reading file at separator " + trimmed + file);
  } else {
    const std::string field = Label20(label);
    // The size is tested first, because memcmp over a shorter record would read past its end.
    if (record.bytes().size() == kLabelLength &&
        std::memcmp(record.bytes().data(), field.data(), kLabelLength) == 0) {
      tok = true;
      return;
    }
    checkpoint_warning("Error reading separator " + trimmed + file);
  }
  checkpoint_close();
}

namespace {

// Compares one stored size with the current one and warns if they differ. The value lines appear
// only when labels are given; callers without labels pass null. The channel stays open, so closing
// it is left to the caller.
bool Compare(const char* warning, const char* read_line, const char* expected_line, int32_t stored,
             int32_t current) {
  if (stored == current) return true;
  checkpoint_warning(warning);
  if (read_line) {
    std::printf(" %s %d\n", read_line, stored);
    std::printf(" %s %d\n", expected_line, current);
    std::printf(" Kind of integers in current code %d\n", 4);
  }
  return false;
}

}  // namespace

// Writes the whole checkpoint from process 0 and returns at once elsewhere. The global file comes
// first, then the files of coordinates, step former, line search and Lagrange-Newton search.
// Without commit the new files stay temporary and pending, and the previous checkpoint remains the
// one a restart finds.
void rv_checkpoint_write(int32_t status, bool commit) {
  if (glob.iproc != 0) return;
  checkpoint_create(kGlobalFile);
  CheckpointRecord r;
  write_separator("Global sizes");
  // The order fixes the indices in rv_checkpoint_read: nvar is number 0, iopt 1, iline 2 and
  // needcoupling 10.
  for (int32_t v : {glob.nvar, glob.iopt, glob.iline, glob.lbfgs_memory, glob.icoord, glob.nivar,
                    glob.nimage, glob.ncons, glob.nconn, glob.imultistate, glob.needcoupling})
    r.put_i(v);
  checkpoint_write(r);
  // The record object is reused, so it must be emptied after each write; otherwise the next record
  // would begin with the old bytes.
  r.clear();
  write_separator("Global parameters");
  r.put_i(glob.nat);
  r.put_i(printl);
  r.put_r(glob.tolerance);
  r.put_r(glob.energy);
  r.put_r(glob.oldenergy);
  r.put_l(glob.oldenergy_set);
  r.put_l(glob.arrays_allocated);
  r.put_l(glob.atoms_input);
  r.put_i(glob.maxeval);
  r.put_r(glob.maxstep);
  r.put_r(glob.scalestep);
  r.put_l(glob.step_accepted);
  r.put_r(glob.neb_spring);
  r.put_i(glob.update);
  r.put_i(glob.maxupdate);
  r.put_r(glob.delta);
  r.put_l(glob.conv_oldenergy_set);
  r.put_r(glob.conv_oldenergy);
  checkpoint_write(r);
  r.clear();
  write_separator("XYZ data");
  r.put(glob.xcoords);
  r.put(glob.xgradient);
  r.put(glob.weight);
  r.put(glob.mass);
  checkpoint_write(r);
  r.clear();
  // The second array has a record of its own without a separator. The reader decides by its own
  // has_coords2 whether to expect it.
  if (glob.has_coords2) {
    r.put(glob.xcoords2);
    checkpoint_write(r);
    r.clear();
  }
  write_separator("internal c data");
  r.put(glob.icoords);
  r.put(glob.igradient);
  r.put(glob.step);
  r.put(glob.atom_spec);
  r.put(glob.icons);
  r.put(glob.iconn);
  checkpoint_write(r);
  r.clear();
  // One separator covers two records here, the parameters and then the arrays. The group exists
  // only for a multistate run, and the reader can rely on the same test because it has compared
  // imultistate before.
  if (glob.imultistate > 0) {
    write_separator("Multistate data");
    r.put_i(glob.state_lower);
    r.put_i(glob.state_upper);
    for (double v : {glob.penalty_c1, glob.penalty_c2, glob.projection_c3, glob.projection_c4,
                     glob.ln_t1, glob.ln_t2})
      r.put_r(v);
    checkpoint_write(r);
    r.clear();
    r.put(glob.msenergy);
    r.put(glob.msgradient);
    r.put(glob.mscoupling);
    checkpoint_write(r);
    r.clear();
  }
  if (glob.iopt >= 50 && glob.iopt <= 59) {
    write_separator("Parallel opt data");
    r.put_i(glob.pop_size);
    for (double v : {glob.pop_radius, glob.pop_contraction, glob.pop_rtol, glob.pop_gtol})
      r.put_r(v);
    for (int32_t v : {glob.pop_strategy, glob.pop_maxcycle, glob.pop_initsize, glob.pop_reset})
      r.put_i(v);
    for (double v : {glob.pop_mutation, glob.pop_death, glob.pop_gscale}) r.put_r(v);
    r.put_i(glob.pop_nsave);
    checkpoint_write(r);
    r.clear();
  }
  write_separator("stat module");
  for (int32_t v : {stat.nenergy, stat.nenergy_local, stat.ncycle, stat.naccepted,
                    stat.nmicro_cycle, stat.nmicro, stat.nmicro_accepted})
    r.put_i(v);
  checkpoint_write(r);
  r.clear();
  write_separator("status");
  r.put_i(status);
  checkpoint_write(r);
  write_separator("END");
  // The global file has to be finished here, since the writers below use the same channel.
  checkpoint_close();
  rv_checkpoint_coords_write();
  rv_checkpoint_formstep_write();
  rv_checkpoint_linesearch_write();
  rv_checkpoint_conint_write();
  if (commit) checkpoint_commit();
}

// Restores the state in the order in which rv_checkpoint_write stored it and stops at the first
// failure with tok false. The sizes of the current run must be set before, as they are compared
// and not loaded. Values are taken straight into glob and stat, so a failure halfway leaves them
// partly replaced.
void rv_checkpoint_read(int32_t& status, bool& tok) {
  tok = false;
  if (!checkpoint_open_for_reading(kGlobalFile)) return;
  const char* kError = "Error reading global checkpoint file";
  const char* kEof = "Error (EOF) reading file";
  read_separator("Global sizes", tok);
  if (!tok) return;
  int32_t s[11] = {};
  tok = checkpoint_read_data(kError, kEof, "Global sizes",
                             [&](CheckpointRecord& r) { return r.take_n(s, 11); });
  if (!tok) return;
  bool same = Compare("Different system size", "nvar read    ", "nvar expected", s[0], glob.nvar);
  if (same) {
    same = Compare("Different optimiser (iopt)", "iopt read    ", "iopt expected", s[1], glob.iopt);
    // An 8-byte integer stored lowest byte first fills two 4-byte slots. An nvar of 30 then reads
    // as 30 followed by 0, so nvar matches while iopt appears as 0, which is the case this hint
    // describes.
    if (!same && s[1] == 0) {
      std::printf(" This may mean that the checkpoint file was written by a RI-VEVU version \n");
      std::printf(" using integer(8) while the current one uses integer(4).\n");
      std::printf(" A solution may be to recompile the current code using integer(8).\n");
    }
  }
  const struct {
    const char* warning;
    int32_t current;
  } rest[] = {{"Different line search (iline)", glob.iline},
              {"Different memory size of L-BFGS", glob.lbfgs_memory},
              {"Different coordinate definition (icoord)", glob.icoord},
              {"Different number of internal coordinates", glob.nivar},
              {"Different number of images", glob.nimage},
              {"Different number of constraints", glob.ncons},
              {"Different number of user connections", glob.nconn},
              {"Different multistate calculation (imultistate)", glob.imultistate},
              {"Different multistate calculation (needcoupling)", glob.needcoupling}};
  // The table starts at the third stored size: k = 0 compares iline with s[2], k = 8 compares
  // needcoupling with s[10]. The loop ends at the first difference, so only one warning appears.
  for (int k = 0; k < 9 && same; ++k)
    same = Compare(rest[k].warning, nullptr, nullptr, s[k + 2], rest[k].current);
  if (!same) {
    // Compare leaves the channel open, so it is closed here before the refusal.
    checkpoint_close();
    tok = false;
    return;
  }
  read_separator("Global parameters", tok);
  if (!tok) return;
  // From here on stored values replace those of the current run, among them tolerance, maxstep and
  // printl. Messages further down therefore follow the print level of the run that wrote the file.
  tok = checkpoint_read_data(kError, kEof, "Global parameters", [](CheckpointRecord& r) {
    return r.take_i(glob.nat) && r.take_i(printl) && r.take_r(glob.tolerance) &&
           r.take_r(glob.energy) && r.take_r(glob.oldenergy) && r.take_l(glob.oldenergy_set) &&
           r.take_l(glob.arrays_allocated) && r.take_l(glob.atoms_input) &&
           r.take_i(glob.maxeval) && r.take_r(glob.maxstep) && r.take_r(glob.scalestep) &&
           r.take_l(glob.step_accepted) && r.take_r(glob.neb_spring) && r.take_i(glob.update) &&
           r.take_i(glob.maxupdate) && r.take_r(glob.delta) && r.take_l(glob.conv_oldenergy_set) &&
           r.take_r(glob.conv_oldenergy);
  });
  if (!tok) return;
  read_separator("XYZ data", tok);
  if (!tok) return;
  tok = checkpoint_read_data(kError, kEof, "XYZ data", [](CheckpointRecord& r) {
    return r.take(glob.xcoords) && r.take(glob.xgradient) && r.take(glob.weight) &&
           r.take(glob.mass);
  });
  // The test of tok keeps a failure of the first record from being overwritten by the result of
  // the second.
  if (tok && glob.has_coords2)
    tok = checkpoint_read_data(kError, kEof, "XYZ data",
                               [](CheckpointRecord& r) { return r.take(glob.xcoords2); });
  if (!tok) return;
  read_separator("internal c data", tok);
  if (!tok) return;
  tok = checkpoint_read_data(kError, kEof, "internal c data", [](CheckpointRecord& r) {
    return r.take(glob.icoords) && r.take(glob.igradient) && r.take(glob.step) &&
           r.take(glob.atom_spec) && r.take(glob.icons) && r.take(glob.iconn);
  });
  if (!tok) return;
  if (glob.imultistate > 0) {
    read_separator("Multistate data", tok);
    if (!tok) return;
    tok = checkpoint_read_data(kError, kEof, "Multistate data", [](CheckpointRecord& r) {
      return r.take_i(glob.state_lower) && r.take_i(glob.state_upper) &&
             r.take_r(glob.penalty_c1) && r.take_r(glob.penalty_c2) &&
             r.take_r(glob.projection_c3) && r.take_r(glob.projection_c4) &&
             r.take_r(glob.ln_t1) && r.take_r(glob.ln_t2);
    });
    if (tok)
      tok = checkpoint_read_data(kError, kEof, "Multistate data", [](CheckpointRecord& r) {
        return r.take(glob.msenergy) && r.take(glob.msgradient) && r.take(glob.mscoupling);
      });
    if (!tok) return;
  }
  // iopt was found equal to the stored one above, so this group is expected exactly when the
  // writer produced it.
  if (glob.iopt >= 50 && glob.iopt <= 59) {
    read_separator("Parallel opt data", tok);
    if (!tok) return;
    // Only the population size goes into a local for comparison; the other settings of the group
    // have already been replaced when a mismatch is found.
    int32_t pop_size = 0;
    tok = checkpoint_read_data(kError, kEof, "Parallel opt data", [&](CheckpointRecord& r) {
      return r.take_i(pop_size) && r.take_r(glob.pop_radius) && r.take_r(glob.pop_contraction) &&
             r.take_r(glob.pop_rtol) && r.take_r(glob.pop_gtol) && r.take_i(glob.pop_strategy) &&
             r.take_i(glob.pop_maxcycle) && r.take_i(glob.pop_initsize) &&
             r.take_i(glob.pop_reset) && r.take_r(glob.pop_mutation) &&
             r.take_r(glob.pop_death) && r.take_r(glob.pop_gscale) && r.take_i(glob.pop_nsave);
    });
    if (!tok) return;
    if (pop_size != glob.pop_size) {
      checkpoint_warning(std::string("Different population size (") + kGlobalFile + ")");
      checkpoint_close();
      tok = false;
      return;
    }
  }
  read_separator("stat module", tok);
  if (!tok) return;
  tok = checkpoint_read_data(kError, kEof, "stat module", [](CheckpointRecord& r) {
    return r.take_i(stat.nenergy) && r.take_i(stat.nenergy_local) && r.take_i(stat.ncycle) &&
           r.take_i(stat.naccepted) && r.take_i(stat.nmicro_cycle) && r.take_i(stat.nmicro) &&
           r.take_i(stat.nmicro_accepted);
  });
  if (!tok) return;
  read_separator("status", tok);
  if (!tok) return;
  tok = checkpoint_read_data(kError, kEof, "status",
                             [&](CheckpointRecord& r) { return r.take_i(status); });
  if (!tok) return;
  read_separator("END", tok);
  if (!tok) return;
  if (printl > 3) std::printf("Global checkpoint file successfully read\n");
  // The channel is released before the other files are opened in turn. The message above speaks
  // for the global file alone; the restart as a whole succeeds only if the readers below agree.
  checkpoint_close();
  rv_checkpoint_coords_read(tok);
  if (!tok) return;
  rv_checkpoint_formstep_read(tok);
  if (!tok) return;
  rv_checkpoint_linesearch_read(tok);
  if (!tok) return;
  // The last reader sets tok itself, so its result becomes the result of the whole restart.
  rv_checkpoint_conint_read(tok);
}

}  // namespace rivevu
