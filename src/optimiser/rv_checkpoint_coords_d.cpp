// Checkpoint files of the coordinate systems: the HDLC residues ("rv_hdlc.chk", also under a
// band, a dimer or the Lagrange-Newton search), the band ("rv_neb.chk") and the dimer
// ("rv_dimer.chk") with the dimer rotation's L-BFGS history.
#include <cstdio>
#include <string>

#include "optimiser/rv_checkpoint_d.h"
#include "optimiser/rv_dimer_d.h"
#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_neb_d.h"

namespace rivevu {

namespace {

constexpr const char* kNebFile = "rv_neb.chk";
constexpr const char* kDimerFile = "rv_dimer.chk";
// Both texts are only the start of a warning; checkpoint_read_failed appends the file name and the
// record's group, so they can serve the band and the dimer alike.
constexpr const char* kError = "Error reading file";
constexpr const char* kEof = "Error (EOF) reading file";

// The last digit of icoord tells whether residues are in use and the hundreds tell band or dimer,
// so the tests overlap: 103 is Hdlc and Band, 203 is Hdlc and Dimer, 100 is Band alone.
bool Hdlc() { return glob.icoord % 10 >= 1 && glob.icoord % 10 <= 4; }
bool Band() { return glob.icoord >= 100 && glob.icoord <= 199; }
bool Dimer() { return glob.icoord >= 200 && glob.icoord <= 299; }

// Ends a read whose stored size differs from the current run. Callers compare sizes before they
// take the arrays, so the arrays are still untouched at this point. The channel is closed here
// because a plain comparison, unlike a failed read_separator, leaves it open.
void SizeMismatch(const char* warning, const char* name, bool& tok) {
  checkpoint_warning(std::string(warning) + " (" + name + ")");
  checkpoint_close();
  tok = false;
}

}  // namespace

// Writes into the temporary file only; the previous rv_neb.chk stays in place until
// checkpoint_commit. The order of groups and of fields within a record is the file format, so each
// change here needs the same change in rv_checkpoint_neb_read.
void rv_checkpoint_neb_write() {
  checkpoint_create(kNebFile);
  write_separator("NEB Sizes");
  checkpoint_write_record([](CheckpointRecord& r) {
    r.put_i(neb.nimage);
    r.put_i(neb.varperimage);
  });
  write_separator("NEB Parameters");
  // After the band's own fields: whether the climbing image has started and whether every
  // image is frozen, so that the restarted band takes the same branch of its cycle.
  checkpoint_write_record([](CheckpointRecord& r) {
    r.put_i(neb.iimage);
    r.put_i(neb.cycle);
    r.put_i(neb.nearimage);
    r.put_i(neb.mode);
    r.put_r(neb.k);
    r.put_l(neb.tcartesian);
    r.put_l(neb.tclimb);
    r.put_l(neb.tallfrozen);
  });
  write_separator("NEB Arrays");
  checkpoint_write_record([](CheckpointRecord& r) {
    r.put(neb.ene);
    r.put(neb.frozen);
    r.put(neb.igradient);
    r.put(neb.xcoords);
    r.put(neb.frozen);
  });
  write_separator("END");
  checkpoint_close();
}

void rv_checkpoint_neb_read(bool& tok) {
  tok = false;
  if (!checkpoint_open_for_reading(kNebFile)) return;
  read_separator("NEB Sizes", tok);
  if (!tok) return;
  // The sizes go into locals so that a file of another band cannot replace the extents this run
  // was set up with.
  int32_t nimage = 0, varperimage = 0;
  tok = checkpoint_read_data(kError, kEof, "NEB Sizes", [&](CheckpointRecord& r) {
    return r.take_i(nimage) && r.take_i(varperimage);
  });
  if (!tok) return;
  if (nimage != neb.nimage) return SizeMismatch("Different numbers of NEB images", kNebFile, tok);
  if (varperimage != neb.varperimage)
    return SizeMismatch("Different numbers of variables per NEB image", kNebFile, tok);
  read_separator("NEB Parameters", tok);
  if (!tok) return;
  // The fields go straight into the live band, and the chain stops at the first one that fails.
  // After a failure the earlier fields already hold stored values, so a caller must not go on as
  // if nothing had been read.
  tok = checkpoint_read_data(kError, kEof, "NEB Parameters", [](CheckpointRecord& r) {
    return r.take_i(neb.iimage) && r.take_i(neb.cycle) && r.take_i(neb.nearimage) &&
           r.take_i(neb.mode) && r.take_r(neb.k) && r.take_l(neb.tcartesian) &&
           r.take_l(neb.tclimb) && r.take_l(neb.tallfrozen);
  });
  if (!tok) return;
  read_separator("NEB Arrays", tok);
  if (!tok) return;
  tok = checkpoint_read_data(kError, kEof, "NEB Arrays", [](CheckpointRecord& r) {
    return r.take(neb.ene) && r.take(neb.frozen) && r.take(neb.igradient) && r.take(neb.xcoords) &&
           r.take(neb.frozen);
  });
  if (!tok) return;
  // The closing separator is read before success is reported, so a file cut off after the arrays
  // is refused.
  read_separator("END", tok);
  if (!tok) return;
  checkpoint_close();
  if (printl > 5) std::printf("NEB checkpoint file successfully read\n");
}

void rv_checkpoint_dimer_write() {
  checkpoint_create(kDimerFile);
  write_separator("Dimer Sizes");
  checkpoint_write_record([](CheckpointRecord& r) { r.put_i(dimer.varperimage); });
  write_separator("Dimer Parameters");
  // The rotation flags in their slots: the line-search rotation flag, rotations made (mode
  // above 0), a reserved integer, extrapolation, and whether a curvature has been measured.
  checkpoint_write_record([](CheckpointRecord& r) {
    r.put_i(dimer.status);
    r.put_i(dimer.mode);
    r.put_r(dimer.delta);
    r.put_r(dimer.emid);
    r.put_r(dimer.curve);
    r.put_r(dimer.rottol);
    r.put_l(dimer.lsrot);
    // This flag is derived from mode, which is stored itself. It only fills its slot, and the
    // reader drops it.
    r.put_l(dimer.mode > 0);
    r.put_i(0);
    r.put_l(dimer.extrapolate);
    r.put_i(dimer.nrot);
    r.put_i(dimer.rotmax);
    r.put_r(dimer.phi);
    r.put_r(dimer.dcdphi);
    r.put_l(dimer.curve_measured);
  });
  write_separator("Dimer Arrays");
  checkpoint_write_record([](CheckpointRecord& r) {
    r.put(dimer.xdir);
    r.put(dimer.xmid);
    r.put(dimer.rotgrad);
    r.put(dimer.rotstep);
    r.put(dimer.axis);
    r.put(dimer.theta);
    r.put(dimer.grad1);
  });
  write_separator("END");
  checkpoint_close();
}

// Follows the same steps as the band's reader: sizes are compared first, then parameters and
// arrays are taken in the order in which they were written.
void rv_checkpoint_dimer_read(bool& tok) {
  tok = false;
  if (!checkpoint_open_for_reading(kDimerFile)) return;
  read_separator("Dimer Sizes", tok);
  if (!tok) return;
  int32_t varperimage = 0;
  tok = checkpoint_read_data(kError, kEof, "Dimer Sizes",
                             [&](CheckpointRecord& r) { return r.take_i(varperimage); });
  if (!tok) return;
  if (varperimage != dimer.varperimage)
    return SizeMismatch("Different numbers of variables per dimer image", kDimerFile, tok);
  read_separator("Dimer Parameters", tok);
  if (!tok) return;
  tok = checkpoint_read_data(kError, kEof, "Dimer Parameters", [](CheckpointRecord& r) {
    // Both locals exist only to move past their slots; without these two takes, extrapolate and
    // the fields after it would be read from the wrong bytes.
    logical rotate = 0;
    int32_t reserved = 0;
    return r.take_i(dimer.status) && r.take_i(dimer.mode) && r.take_r(dimer.delta) &&
           r.take_r(dimer.emid) && r.take_r(dimer.curve) && r.take_r(dimer.rottol) &&
           r.take_l(dimer.lsrot) && r.take_l(rotate) && r.take_i(reserved) &&
           r.take_l(dimer.extrapolate) && r.take_i(dimer.nrot) && r.take_i(dimer.rotmax) &&
           r.take_r(dimer.phi) && r.take_r(dimer.dcdphi) && r.take_l(dimer.curve_measured);
  });
  if (!tok) return;
  read_separator("Dimer Arrays", tok);
  if (!tok) return;
  tok = checkpoint_read_data(kError, kEof, "Dimer Arrays", [](CheckpointRecord& r) {
    return r.take(dimer.xdir) && r.take(dimer.xmid) && r.take(dimer.rotgrad) &&
           r.take(dimer.rotstep) && r.take(dimer.axis) && r.take(dimer.theta) &&
           r.take(dimer.grad1);
  });
  if (!tok) return;
  read_separator("END", tok);
  if (!tok) return;
  checkpoint_close();
  if (printl > 5) std::printf("Dimer checkpoint file successfully read\n");
}

// Each writer opens its own file on the one shared channel, so they run one after another and the
// caller's file must be finished before. With icoord 203 the residue file is written first, then
// the dimer file.
void rv_checkpoint_coords_write() {
  if (Hdlc()) rv_checkpoint_hdlc_write();
  if (Band()) rv_checkpoint_neb_write();
  if (Dimer()) {
    rv_checkpoint_dimer_write();
    // The L-BFGS file is left out here for iopt 3. The reader below tests the same condition, and
    // the two must change together, or a restart looks for a file that was not written.
    if (glob.iopt != 3) rv_checkpoint_lbfgs_write();
  }
}

void rv_checkpoint_coords_read(bool& tok) {
  // Success is the starting value because plain coordinates, such as icoord 0, have no file here
  // and must not fail the restart.
  tok = true;
  if (Hdlc()) {
    rv_checkpoint_hdlc_read(tok);
    if (!tok) return;
  }
  if (Band()) {
    rv_checkpoint_neb_read(tok);
    if (!tok) return;
  }
  if (Dimer()) {
    rv_checkpoint_dimer_read(tok);
    // The history is read only after the dimer file was accepted; otherwise its result would
    // overwrite the failure in tok.
    if (tok && glob.iopt != 3) rv_checkpoint_lbfgs_read(tok);
  }
}

}  // namespace rivevu
