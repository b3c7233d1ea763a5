// The HDLC checkpoint file "rv_hdlc.chk": sizes, the control record and, residue by residue in
// array order, its counts and state, its arrays and its three matrices. The reader checks each
// stored residue against the residue the run has built from its own structure; where only the
// numbers of bends, rotations or connections differ it adopts the stored lists when the
// residue's arrays have room for them. Counts, flags, links and matrices of a residue change
// only once all of its records have been read.
#include "optimiser/rv_checkpoint_hdlc_d.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "optimiser/rv_checkpoint_d.h"
#include "optimiser/rv_global_module_d.h"

namespace rivevu {

namespace {

constexpr const char* kHdlcFile = "rv_hdlc.chk";
constexpr const char* kError = "Error reading file";
constexpr const char* kEof = "Error (EOF) reading file";
constexpr size_t kTagLength = 20;

// One stored matrix, read whole before it replaces anything.
struct StoredMatrix {
  int32_t size = 0, rows = 0, columns = 0;
  std::string tag;
  std::vector<double> data;
};

bool ReadMatrix(StoredMatrix& m) {
  if (!checkpoint_read_data(kError, kEof, "HDLC res arrays", [&m](CheckpointRecord& r) {
        return r.take_i(m.size) && r.take_i(m.rows) && r.take_i(m.columns);
      }))
    return false;
  m.tag.assign(kTagLength, ' ');
  if (!checkpoint_read_data(kError, kEof, "HDLC res arrays", [&m](CheckpointRecord& r) {
        return r.take_bytes(&m.tag[0], kTagLength);
      }))
    return false;
  if (m.rows < 0 || m.columns < 0) {
    checkpoint_read_failed(CheckpointStatus::error, false, kError, kEof, "HDLC res arrays");
    return false;
  }
  m.data.assign(static_cast<size_t>(m.rows) * static_cast<size_t>(m.columns), 0.0);
  return checkpoint_read_data(kError, kEof, "HDLC res arrays", [&m](CheckpointRecord& r) {
    return r.take_n(m.data.data(), m.data.size());
  });
}

// The stored matrix in place of a: a stored shape other than a's replaces its storage; with the
// shape unchanged the size keeps the value read.
void Apply(const StoredMatrix& m, matrix& a) {
  a.size = m.size;
  a.tag = m.tag;
  if (m.rows != a.np[0] || m.columns != a.np[1]) {
    a.size = m.rows * m.columns;
    a.np[0] = m.rows;
    a.np[1] = m.columns;
    if (a.data.allocated()) deallocate_r2(a.data);
    allocate_r2(a.data, m.rows, m.columns);
  }
  for (size_t k = 0; k < m.data.size(); ++k) a.data.data()[k] = m.data[k];
}

// A data record of residue i that could not be read.
bool ResidueProblem(int32_t i) {
  if (printl > 3) std::printf("\n*** Problem reading residue %5d ***\n\n", i);
  return false;
}

// A stored residue or control record that does not fit the run's residues.
void Mismatch(const std::string& text, const char* record) {
  checkpoint_warning(text + " (" + kHdlcFile + ", record of \"" + record + "\")");
  checkpoint_close();
}

// The stored residues do not fit the run's (their count, the connection type or the counts of
// a residue): a plain line above print level 3, and the read ends.
void Unfit(const char* text) {
  if (printl > 3) std::printf("%s\n", text);
  checkpoint_close();
}

void PrintCounts(const char* what, int32_t i, int32_t created, int32_t read, bool recovery) {
  if (printl <= 3) return;
  std::printf("Number of %s in residue%4d inconsistent in checkpoint file\n", what, i);
  if (recovery) {
    std::printf("Number of %s created%4d\n", what, created);
    std::printf("Number of %s read   %4d\n", what, read);
    std::printf("This will allow recovery\n");
  } else {
    std::printf("This will NOT allow recovery\n");
  }
}

// Reads residue i of s_hdlc; false when the restart cannot go on.
bool ReadResidue(residue_type& res, int32_t i) {
  bool tok = false;
  read_separator("HDLC residue", tok);
  if (!tok) return false;
  int32_t id = 0, natom = 0, np = 0, nconn = 0, nbend = 0, nrots = 0, ncons = 0, start = 0;
  int32_t err_cnt = 0, next = -1, prev = -1;
  logical lok = 0, lbias = 0;
  if (!checkpoint_read_data(kError, kEof, "HDLC residue", [&](CheckpointRecord& r) {
        return r.take_i(id) && r.take_i(natom) && r.take_i(np) && r.take_i(nconn) &&
               r.take_i(nbend) && r.take_i(nrots) && r.take_i(ncons) && r.take_i(start);
      }))
    return ResidueProblem(i);
  if (!checkpoint_read_data(kError, kEof, "HDLC residue", [&](CheckpointRecord& r) {
        return r.take_i(err_cnt) && r.take_l(lok) && r.take_i(next) && r.take_i(prev) &&
               r.take_l(lbias);
      }))
    return ResidueProblem(i);

  const bool bends = nbend != res.nbend, rotations = nrots != res.nrots;
  const bool atoms = natom != res.natom, connections = nconn != res.nconn;
  const bool constraints = ncons != res.ncons;
  if (bends) PrintCounts("bends", i, res.nbend, nbend, true);
  if (rotations) PrintCounts("rotations", i, res.nrots, nrots, true);
  if (atoms) PrintCounts("atoms", i, res.natom, natom, false);
  if (connections) PrintCounts("connections", i, res.nconn, nconn, true);
  if (constraints) PrintCounts("constraints", i, res.ncons, ncons, false);
  if (bends || rotations || atoms || connections || constraints) {
    if (printl > 3) std::printf("Problem in reading checkpoint\n");
    if (atoms || constraints) {
      Unfit("Not trying to recover");
      return false;
    }
    if (printl > 3) std::printf("Trying to recover\n");
    if (res.ibend.extent(2) < nbend) {
      Unfit("Failed to recover due to number of bends");
      return false;
    }
    if (res.irots.extent(2) < nrots) {
      Unfit("Failed to recover due to number of rotations");
      return false;
    }
    if (res.iconn.extent(2) < nconn) {
      Unfit("Failed to recover due to number of connections");
      return false;
    }
    if (printl > 3) std::printf("Aiming at recovery\n");
  }
  // The biases of the primitives as built: a residue with more stored primitives has no room.
  if (np < 0 || static_cast<size_t>(np) > res.biasv.size()) {
    Mismatch("Number of primitives in residue inconsistent", "HDLC residue");
    return false;
  }
  vector_initialise(res.biasv.data(), np, 0.0);
  read_separator("HDLC res arrays", tok);
  if (!tok) return false;
  const auto read = [i](auto* data, int32_t count) {
    return checkpoint_read_data(
               kError, kEof, "HDLC res arrays",
               [&](CheckpointRecord& r) { return r.take_n(data, static_cast<size_t>(count)); }) ||
           ResidueProblem(i);
  };
  if (!read(res.x.data(), natom) || !read(res.y.data(), natom) || !read(res.z.data(), natom) ||
      !read(res.iconn.data(), 2 * nconn) || !read(res.ibend.data(), 4 * nbend) ||
      !read(res.irots.data(), 4 * nrots) || !read(res.icons.data(), 6 * ncons) ||
      !read(res.vcons.data(), ncons) || !read(res.at.data(), natom) || !read(res.biasv.data(), np))
    return false;
  StoredMatrix ut, iweight, oldxyz;
  const struct {
    StoredMatrix* m;
    const char* message;
  } matrices[] = {{&ut, " Error reading UT matrix from checkpoint"},
                  {&iweight, " Error reading iweight matrix from checkpoint"},
                  {&oldxyz, " Error reading OldXYZ matrix from checkpoint"}};
  for (const auto& m : matrices)
    if (!ReadMatrix(*m.m)) {
      std::printf("%s\n", m.message);
      return false;
    }
  res.number = id;
  res.np = np;
  res.start = start;
  res.nconn = nconn;
  res.nbend = nbend;
  res.nrots = nrots;
  res.err_cnt = err_cnt;
  res.valid = lok;
  res.next = next;
  res.prev = prev;
  res.bias_set = lbias;
  Apply(ut, res.ut);
  Apply(iweight, res.iweight);
  Apply(oldxyz, res.oldxyz);
  return true;
}

}  // namespace

void hdlc_wr_matrix(const matrix& a) {
  checkpoint_write_record([&a](CheckpointRecord& r) {
    r.put_i(a.size);
    r.put_i(a.np[0]);
    r.put_i(a.np[1]);
  });
  std::string tag = a.tag.substr(0, std::min(a.tag.size(), kTagLength));
  tag.resize(kTagLength, ' ');
  checkpoint_write_record([&tag](CheckpointRecord& r) { r.put_bytes(tag.data(), kTagLength); });
  checkpoint_write_record([&a](CheckpointRecord& r) {
    r.put_n(a.data.data(), static_cast<size_t>(a.np[0]) * static_cast<size_t>(a.np[1]));
  });
}

void hdlc_rd_matrix(matrix& a, bool& failed) {
  StoredMatrix m;
  failed = !ReadMatrix(m);
  if (!failed) Apply(m, a);
}

void hdlc_wr_hdlc(const hdlc_ctrl& s_hdlc) {
  write_separator("HDLC sizes");
  checkpoint_write_record([&s_hdlc](CheckpointRecord& r) {
    r.put_l(s_hdlc.tbuilt);
    r.put_l(s_hdlc.internal);
    r.put_i(s_hdlc.nres);
    r.put_i(s_hdlc.ttotconn ? 1 : 0);
  });
  if (!s_hdlc.tbuilt) return;
  // The external degrees of freedom (6 for delocalised internals), then residues dropped from
  // the list, which this library never does.
  checkpoint_write_record([&s_hdlc](CheckpointRecord& r) {
    r.put_i(s_hdlc.first);
    r.put_i(s_hdlc.last);
    r.put_i(s_hdlc.ndrop);
    r.put_i(0);
    r.put_i(s_hdlc.nfrozen);
    r.put(s_hdlc.err_cnt);
  });
  for (int32_t i = 1; i <= s_hdlc.nres; ++i) {
    const residue_type& res = s_hdlc.res[static_cast<size_t>(i)];
    write_separator("HDLC residue");
    checkpoint_write_record([&res](CheckpointRecord& r) {
      for (int32_t v :
           {res.number, res.natom, res.np, res.nconn, res.nbend, res.nrots, res.ncons, res.start})
        r.put_i(v);
    });
    checkpoint_write_record([&res](CheckpointRecord& r) {
      r.put_i(res.err_cnt);
      r.put_l(res.valid);
      r.put_i(res.next);
      r.put_i(res.prev);
      r.put_l(res.bias_set);
    });
    write_separator("HDLC res arrays");
    checkpoint_write_record([&res](CheckpointRecord& r) { r.put_n(res.x.data(), res.natom); });
    checkpoint_write_record([&res](CheckpointRecord& r) { r.put_n(res.y.data(), res.natom); });
    checkpoint_write_record([&res](CheckpointRecord& r) { r.put_n(res.z.data(), res.natom); });
    checkpoint_write_record([&res](CheckpointRecord& r) {
      r.put_n(res.iconn.data(), 2 * static_cast<size_t>(res.nconn));
    });
    checkpoint_write_record([&res](CheckpointRecord& r) {
      r.put_n(res.ibend.data(), 4 * static_cast<size_t>(res.nbend));
    });
    checkpoint_write_record([&res](CheckpointRecord& r) {
      r.put_n(res.irots.data(), 4 * static_cast<size_t>(res.nrots));
    });
    checkpoint_write_record([&res](CheckpointRecord& r) {
      r.put_n(res.icons.data(), 6 * static_cast<size_t>(res.ncons));
    });
    checkpoint_write_record([&res](CheckpointRecord& r) { r.put_n(res.vcons.data(), res.ncons); });
    checkpoint_write_record([&res](CheckpointRecord& r) { r.put_n(res.at.data(), res.natom); });
    checkpoint_write_record([&res](CheckpointRecord& r) {
      r.put_n(res.biasv.data(), std::min(res.biasv.size(), static_cast<size_t>(res.np)));
    });
    for (const matrix* m : {&res.ut, &res.iweight, &res.oldxyz}) hdlc_wr_matrix(*m);
  }
  write_separator("END");
}

void hdlc_rd_hdlc(hdlc_ctrl& s_hdlc, bool& tok) {
  tok = false;
  int32_t i = 0, contyp = 0;
  read_separator("HDLC sizes", tok);
  if (!tok) return;
  tok = false;
  if (!checkpoint_read_data(kError, kEof, "HDLC sizes", [&](CheckpointRecord& r) {
        return r.take_l(s_hdlc.tbuilt) && r.take_l(s_hdlc.internal) && r.take_i(i) &&
               r.take_i(contyp);
      })) {
    ResidueProblem(i);
    return;
  }
  if (!s_hdlc.tbuilt) {
    tok = true;
    return;
  }
  if (s_hdlc.nres != i)
    return Unfit("Number of residues in checkpoint file inconsistent");
  if ((s_hdlc.ttotconn ? 1 : 0) != contyp)
    return Unfit("Connection type in checkpoint file inconsistent");
  int32_t dropped = 0;
  if (!checkpoint_read_data(kError, kEof, "HDLC sizes", [&](CheckpointRecord& r) {
        return r.take_i(s_hdlc.first) && r.take_i(s_hdlc.last) && r.take_i(s_hdlc.ndrop) &&
               r.take_i(dropped) && r.take_i(s_hdlc.nfrozen) && r.take(s_hdlc.err_cnt);
      })) {
    ResidueProblem(i);
    return;
  }
  for (i = 1; i <= s_hdlc.nres; ++i)
    if (!ReadResidue(s_hdlc.res[static_cast<size_t>(i)], i)) return;
  read_separator("END", tok);
}

void rv_checkpoint_hdlc_write() {
  checkpoint_create(kHdlcFile);
  hdlc_wr_hdlc(hdlc);
  checkpoint_close();
}

void rv_checkpoint_hdlc_read(bool& tok) {
  tok = false;
  if (!checkpoint_open_for_reading(kHdlcFile)) return;
  hdlc_rd_hdlc(hdlc, tok);
  checkpoint_close();
}

}  // namespace rivevu
