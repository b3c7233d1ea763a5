// Checkpoint files of the step former ("rv_formstep.chk", "rv_hessian.chk"), the step-length
// control ("rv_linesearch.chk") and the L-BFGS instances ("rv_lbfgs.chk").
#include <cstdio>
#include <string>

#include "optimiser/ri-vevu_d.h"
#include "optimiser/rv_checkpoint_d.h"
#include "optimiser/rv_formstep_d.h"
#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_hessian_d.h"
#include "optimiser/rv_lbfgs_d.h"
#include "optimiser/rv_scalestep_d.h"

namespace rivevu {

namespace {

// Writer and reader of a file share its constant, so the two sides cannot drift apart. Changing a
// name makes checkpoints already on disk unreadable: the reader reports them as not found.
constexpr const char* kFormstepFile = "rv_formstep.chk";
constexpr const char* kHessianFile = "rv_hessian.chk";
constexpr const char* kLinesearchFile = "rv_linesearch.chk";
constexpr const char* kLbfgsFile = "rv_lbfgs.chk";
// Used for both the step-former file and the Hessian file; the group label passed along with it
// tells the user which record failed.
constexpr const char* kStepError = "Error reading CG/Hessian checkpoint file";
constexpr const char* kStepEof = "Error (EOF) reading CG/Hessian checkpoint file";

// Callers put no break or return after this call, so it relies on rv_fail not coming back. They
// close the channel first for the same reason.
[[noreturn]] void UnknownOptimiser() {
  std::fprintf(stderr, "Optimisation algorithm%4dnot implemented\n", glob.iopt);
  rv_fail("Optimisation algorithm error");
}

// Writer and reader test the same condition, so a run with glob.iline outside 1 to 3 neither makes
// the line-search file nor demands it on restart.
bool LineSearchUsed() { return glob.iline >= 1 && glob.iline <= 3; }

// Must run after the step-former file is complete, since creating this file closes the one open on
// the channel. The groups and the items inside them have to keep the order ReadHessian takes them
// in.
void WriteHessian() {
  hessian_module& hm = rv_hessian;
  checkpoint_create(kHessianFile);
  // The size goes first so that the reader can reject a Hessian of another dimension before it
  // overwrites anything.
  write_separator("Hessian size");
  checkpoint_write_record([&](CheckpointRecord& r) { r.put_i(hm.nihvar); });
  write_separator("Hessian data");
  checkpoint_write_record([&](CheckpointRecord& r) {
    // Seven 4-byte items and one 8-byte real, 36 bytes in all. A field added here without its
    // counterpart in ReadHessian leaves bytes untaken, and the record is refused.
    r.put_l(glob.havehessian);
    r.put_l(hm.fd_hess_running);
    r.put_i(hm.iivar);
    r.put_i(hm.direction);
    r.put_r(hm.storeenergy);
    r.put_i(hm.iupd);
    r.put_l(hm.fracrec);
    r.put_i(hm.numfd);
  });
  write_separator("Hessian arrays");
  checkpoint_write_record([&](CheckpointRecord& r) {
    r.put(glob.ihessian);
    r.put(hm.oldc);
    r.put(hm.oldgrad);
  });
  // The file holds no flag for this record. ReadHessian decides by its own storegrad whether to
  // expect it, so a restarted run must have the array allocated exactly when the writing run had;
  // otherwise the records no longer line up with what is asked for.
  if (hm.storegrad.allocated())
    checkpoint_write_record([&](CheckpointRecord& r) { r.put(hm.storegrad); });
  write_separator("END");
  checkpoint_close();
}

// Values go straight into the modules as they are taken, so a false tok can leave part of the
// state already replaced; the caller must not go on with it as a valid restart.
void ReadHessian(bool& tok) {
  hessian_module& hm = rv_hessian;
  tok = false;
  if (!checkpoint_open_for_reading(kHessianFile)) return;
  read_separator("Hessian size", tok);
  if (!tok) return;
  int32_t n = 0;
  tok = checkpoint_read_data(kStepError, kStepEof, "Hessian size",
                             [&](CheckpointRecord& r) { return r.take_i(n); });
  // No close is needed here: checkpoint_read_data has already closed the file when it fails.
  if (!tok) return;
  if (n != hm.nihvar) {
    std::printf(" %d %d\n", n, hm.nihvar);
    checkpoint_warning(std::string("Inconsistent Hessian size (") + kHessianFile + ")");
    checkpoint_close();
    // tok is still true from reading the size record, so the mismatch has to clear it.
    tok = false;
    return;
  }
  read_separator("Hessian data", tok);
  if (!tok) return;
  tok = checkpoint_read_data(kStepError, kStepEof, "Hessian data", [&](CheckpointRecord& r) {
    return r.take_l(glob.havehessian) && r.take_b(hm.fd_hess_running) && r.take_i(hm.iivar) &&
           r.take_i(hm.direction) && r.take_r(hm.storeenergy) && r.take_i(hm.iupd) &&
           r.take_b(hm.fracrec) && r.take_i(hm.numfd);
  });
  if (!tok) return;
  read_separator("Hessian arrays", tok);
  if (!tok) return;
  tok = checkpoint_read_data(kStepError, kStepEof, "Hessian arrays", [&](CheckpointRecord& r) {
    // The arrays carry no lengths in the file. The sizes allocated in this run decide how many
    // bytes are taken, and the record is accepted when they use it up exactly.
    return r.take(glob.ihessian) && r.take(hm.oldc) && r.take(hm.oldgrad);
  });
  if (tok && hm.storegrad.allocated())
    tok = checkpoint_read_data(kStepError, kStepEof, "Hessian arrays",
                               [&](CheckpointRecord& r) { return r.take(hm.storegrad); });
  if (!tok) return;
  read_separator("END", tok);
  checkpoint_close();
}

// A stored transition-state array: allocated with nvar values when the file holds one,
// released when the file says none was stored.
bool TakeTsArray(CheckpointRecord& r, bool stored, Array<double>& a) {
  // The writer stored no bytes for an absent array, so nothing is taken and the next item in the
  // record follows directly.
  if (!stored) {
    if (a.allocated()) deallocate_r1(a);
    return true;
  }
  // An array that is already allocated keeps its size, and that size sets the bytes taken. With
  // only one array stored from 6 values (48 bytes) and no energy, a run with 9 asks for 72 and
  // fails, while a run with 3 takes 24 and leaves 24 over, which is refused as well.
  if (!a.allocated()) allocate_r1(a, glob.nvar);
  return r.take(a);
}

}  // namespace

void rv_checkpoint_formstep_write() {
  formstep_module& fm = rv_formstep_module;
  hessian_module& hm = rv_hessian;
  // The file is created even if no group follows, as with glob.iopt 0 and no transition-state
  // data, because the reader treats a missing file as a failed restart.
  checkpoint_create(kFormstepFile);
  if (fm.tscoords.allocated() || fm.tsmode_r.allocated() || fm.tenergy) {
    write_separator("TSMODE");
    // The two completeness flags of the store follow the three presence flags, so that a
    // restarted run hands the estimate to the host exactly when the uninterrupted run would.
    checkpoint_write_record([&](CheckpointRecord& r) {
      // The five flags take 20 bytes and come before the optional items, since they tell the
      // reader which of those follow. With 6 coordinates, no mode and an energy the record has 20
      // + 48 + 8 = 76 bytes.
      r.put_l(fm.tscoords.allocated());
      r.put_l(fm.tsmode_r.allocated());
      r.put_l(fm.tenergy);
      r.put_l(fm.tsc_ok);
      r.put_l(fm.tsm_ok);
      if (fm.tscoords.allocated()) r.put(fm.tscoords);
      if (fm.tsmode_r.allocated()) r.put(fm.tsmode_r);
      if (fm.tenergy) r.put_r(fm.energy);
    });
    write_separator("END TSM");
  }
  // glob.iopt itself is not stored. The reader switches on its own value, so a file written with
  // 10 and read with 1 fails at the label, "TS-vectorset" standing where "CG-Arrays" is expected.
  // A new algorithm needs a case in both switches.
  switch (glob.iopt) {
    case 1:
    case 2:
    case 30:
      write_separator("CG-Arrays");
      checkpoint_write_record([&](CheckpointRecord& r) {
        r.put_i(fm.cgstep);
        r.put_r(fm.fricm);
      });
      checkpoint_write_record([&](CheckpointRecord& r) {
        r.put(fm.oldg1);
        r.put(fm.oldcoords);
      });
      write_separator("END");
      break;
    case 3:
      // This creates another file on the single channel and thereby closes the step-former file,
      // so no further step-former record can be written after it.
      rv_checkpoint_lbfgs_write();
      break;
    case 10:
      write_separator("TS-vectorset");
      checkpoint_write_record([&](CheckpointRecord& r) { r.put_l(hm.tsvectorset); });
      if (hm.tsvectorset) {
        write_separator("TS-vector");
        checkpoint_write_record([&](CheckpointRecord& r) {
          r.put_i(hm.tsmode);
          r.put(hm.tsvector);
        });
      }
      write_separator("END");
      break;
    // These algorithms have no group of their own here, but must be listed to stay out of the
    // default branch, which ends the run.
    case 0:
    case 11:
    case 12:
    case 20:
    case 40:
    case 51:
    case 52:
      break;
    default:
      checkpoint_close();
      UnknownOptimiser();
  }
  checkpoint_close();
  // Allocation decides whether the file is written; whether the array holds a usable Hessian is
  // recorded inside it by glob.havehessian.
  if (glob.ihessian.allocated()) WriteHessian();
}

void rv_checkpoint_formstep_read(bool& tok) {
  formstep_module& fm = rv_formstep_module;
  hessian_module& hm = rv_hessian;
  tok = false;
  if (!checkpoint_open_for_reading(kFormstepFile)) return;
  bool ts = false;
  // The writer leaves this group out when it has nothing to store, so a different label is no
  // error here and the result goes to ts instead of tok.
  read_separator("TSMODE", ts);
  if (ts) {
    tok = checkpoint_read_data(kStepError, kStepEof, "TSMODE", [&](CheckpointRecord& r) {
      logical has_coords = 0, has_mode = 0;
      // The chain runs left to right and must follow the order of writing: the presence flags have
      // to be taken before the arrays, and fm.tenergy before the last term tests it.
      return r.take_l(has_coords) && r.take_l(has_mode) && r.take_b(fm.tenergy) &&
             r.take_b(fm.tsc_ok) && r.take_b(fm.tsm_ok) &&
             TakeTsArray(r, has_coords != 0, fm.tscoords) &&
             TakeTsArray(r, has_mode != 0, fm.tsmode_r) && (!fm.tenergy || r.take_r(fm.energy));
    });
    if (!tok) return;
    read_separator("END TSM", tok);
    if (!tok) return;
  } else {
    // No transition-state data: the file is read again from its start.
    checkpoint_open(kFormstepFile);
  }
  tok = false;
  switch (glob.iopt) {
    case 1:
    case 2:
    case 30:
      read_separator("CG-Arrays", tok);
      if (!tok) return;
      tok = checkpoint_read_data(kStepError, kStepEof, "CG-Arrays", [&](CheckpointRecord& r) {
        return r.take_i(fm.cgstep) && r.take_r(fm.fricm);
      });
      if (tok)
        tok = checkpoint_read_data(kStepError, kStepEof, "CG-Arrays", [&](CheckpointRecord& r) {
          return r.take(fm.oldg1) && r.take(fm.oldcoords);
        });
      if (!tok) return;
      read_separator("END", tok);
      if (!tok) return;
      break;
    case 3:
      // The L-BFGS reader opens its own file, which closes this one, and its tok is handed on as
      // the result.
      rv_checkpoint_lbfgs_read(tok);
      return;
    case 10:
      read_separator("TS-vectorset", tok);
      if (!tok) return;
      tok = checkpoint_read_data(kStepError, kStepEof, "TS-vectorset",
                                 [&](CheckpointRecord& r) { return r.take_b(hm.tsvectorset); });
      if (!tok) return;
      if (hm.tsvectorset) {
        read_separator("TS-vector", tok);
        if (!tok) return;
        tok = checkpoint_read_data(kStepError, kStepEof, "TS-vector", [&](CheckpointRecord& r) {
          return r.take_i(hm.tsmode) && r.take(hm.tsvector);
        });
        if (!tok) return;
      }
      read_separator("END", tok);
      if (!tok) return;
      break;
    case 0:
    case 11:
    case 12:
    case 20:
    case 40:
    case 51:
    case 52:
      break;
    default:
      checkpoint_close();
      UnknownOptimiser();
  }
  checkpoint_close();
  // Algorithms without records arrive here with tok still false. ReadHessian then replaces this
  // value with its own result.
  tok = true;
  if (glob.ihessian.allocated()) ReadHessian(tok);
}

void rv_checkpoint_linesearch_write() {
  if (!LineSearchUsed()) return;
  checkpoint_create(kLinesearchFile);
  write_separator("Linesearch-Arrays");
  checkpoint_write_record([](CheckpointRecord& r) {
    // No length is stored for the array. If oldgradient has one element fewer at restart, the
    // radii are taken one element too early and a remainder is left, so the record is refused.
    r.put(oldgradient);
    r.put_r(tr.startradius);
    r.put_r(tr.maxradius);
    r.put_r(tr.radius);
    r.put_r(tr.minradius);
  });
  write_separator("END");
  checkpoint_close();
}

void rv_checkpoint_linesearch_read(bool& tok) {
  // A run without line search has nothing to restore, which counts as success.
  tok = true;
  if (!LineSearchUsed()) return;
  tok = false;
  if (!checkpoint_open_for_reading(kLinesearchFile)) return;
  read_separator("Linesearch-Arrays", tok);
  if (!tok) return;
  tok = checkpoint_read_data("Error reading CG checkpoint file", "Error (EOF) reading CG checkpoint file",
                             "Linesearch-Arrays", [](CheckpointRecord& r) {
                               return r.take(oldgradient) && r.take_r(tr.startradius) &&
                                      r.take_r(tr.maxradius) && r.take_r(tr.radius) &&
                                      r.take_r(tr.minradius);
                             });
  if (!tok) return;
  read_separator("END", tok);
  checkpoint_close();
}

void rv_checkpoint_lbfgs_write() {
  // Checked before the file is created, and before the current instance is asked for its tag.
  if (!rv_lbfgs_initialised()) rv_fail("LBFGS not initialised! (in checkpoint write)");
  const lbfgs_type* current = rv_lbfgs_current();
  checkpoint_create(kLbfgsFile);
  write_separator("current");
  // The tag is written at its own length while the reader takes exactly 40 characters, so a tag of
  // any other length makes the record unreadable.
  checkpoint_write_record(
      [&](CheckpointRecord& r) { r.put_bytes(current->tag.data(), current->tag.size()); });
  // Instances are stored in list order without their tags or a count. The restarted run must
  // therefore have set up the same instances in the same order before reading: with one fewer it
  // meets "NM" where "END" is due, with one more the reverse.
  for (const lbfgs_type* l = rv_lbfgs_first(); l; l = l->next) {
    write_separator("NM");
    checkpoint_write_record([&](CheckpointRecord& r) {
      r.put_i(l->n);
      r.put_i(l->m);
    });
    write_separator("Arrays");
    checkpoint_write_record([&](CheckpointRecord& r) {
      r.put(l->store);
      r.put(l->oldx);
      r.put(l->rho);
      r.put(l->alpha);
      r.put(l->step);
      r.put(l->dgrad);
    });
    write_separator("Position");
    checkpoint_write_record([&](CheckpointRecord& r) {
      r.put_i(l->point);
      r.put_i(l->iter);
    });
  }
  write_separator("END");
  checkpoint_close();
}

void rv_checkpoint_lbfgs_read(bool& tok) {
  tok = false;
  if (!rv_lbfgs_initialised()) rv_fail("LBFGS not initialised! (in checkpoint read)");
  if (!checkpoint_open_for_reading(kLbfgsFile)) return;
  const char* kError = "Error reading LBFGS checkpoint file";
  const char* kEof = "Error (EOF) reading file";
  read_separator("current", tok);
  if (!tok) return;
  std::string tag(40, ' ');
  tok = checkpoint_read_data(kError, kEof, "current",
                             [&](CheckpointRecord& r) { return r.take_bytes(&tag[0], tag.size()); });
  if (!tok) return;
  for (lbfgs_type* l = rv_lbfgs_first(); l; l = l->next) {
    read_separator("NM", tok);
    if (!tok) return;
    int32_t n = 0, m = 0;
    tok = checkpoint_read_data(kError, kEof, "NM",
                               [&](CheckpointRecord& r) { return r.take_i(n) && r.take_i(m); });
    if (!tok) return;
    // Compared before this instance's arrays are touched, though instances earlier in the list
    // have been overwritten by then. Both warnings appear when both sizes differ.
    if (n != l->n || m != l->m) {
      const std::string file = std::string(" (") + kLbfgsFile + ")";
      if (n != l->n) checkpoint_warning("Different L-BFGS system size" + file);
      if (m != l->m) checkpoint_warning("Different L-BFGS memory size" + file);
      checkpoint_close();
      tok = false;
      return;
    }
    read_separator("Arrays", tok);
    if (!tok) return;
    tok = checkpoint_read_data(kError, kEof, "Arrays", [&](CheckpointRecord& r) {
      return r.take(l->store) && r.take(l->oldx) && r.take(l->rho) && r.take(l->alpha) &&
             r.take(l->step) && r.take(l->dgrad);
    });
    if (!tok) return;
    read_separator("Position", tok);
    if (!tok) return;
    tok = checkpoint_read_data(kError, kEof, "Position", [&](CheckpointRecord& r) {
      return r.take_i(l->point) && r.take_i(l->iter);
    });
    if (!tok) return;
  }
  read_separator("END", tok);
  if (!tok) return;
  // The selection changes only after "END" has been accepted, so a failed read leaves the current
  // instance selected as it was.
  rv_lbfgs_select(tag, false);
  if (printl > 5) std::printf("LBFGS checkpoint file sucessfully read\n");
  checkpoint_close();
  tok = true;
}

}  // namespace rivevu
