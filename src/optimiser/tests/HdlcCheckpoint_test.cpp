// The HDLC checkpoint file: residues written and read back into rebuilt residues field for
// field, the count checks with their recovery, damaged and cut files stopping the read with a
// warning naming the record, and a restart whose host passes another start structure reaching
// the uninterrupted result because the residues come from the checkpoint.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "RestartSupport.h"
#include "TestHost.h"
#include "optimiser/rv_checkpoint_d.h"
#include "optimiser/rv_checkpoint_hdlc_d.h"
#include "optimiser/rv_global_module_d.h"
#include "optimiser/rv_hdlc_hdlclib_d.h"
#include "optimiser/rv_hdlc_interface_d.h"

namespace {

namespace fs = std::filesystem;
using namespace rivevu;
using rivevu_test::AfterSeparator;
using rivevu_test::Bytes;
using rivevu_test::Store;

// Exercises the checkpoint file of the HDLC residues on its own and within whole optimiser runs.
// The fixture builds two residues in the global hdlc record; a test writes them, alters either the
// file or the residues in memory, reads the file back and inspects the result, the success flag
// and the printed lines. Every test works in a scratch directory under this one file name. The
// restart tests at the end run the optimiser three times in the same directory, so that the third
// run finds the checkpoint left by the second.
constexpr const char* kFile = "rv_hdlc.chk";

// Five atoms in Angstrom: a bent three-atom residue (1-3) and a two-atom residue (4-5).
const std::vector<double> kFive = {0.0, 0.0, 0.0, 1.1, 0.2, -0.1, -0.4, 1.5,
                                   0.3, 3.5, 3.4, 2.6, 4.6, 3.6,  2.9};

// Every stored field of the control record and the residues, for exact comparison.
std::vector<unsigned char> Snapshot() {
  std::vector<unsigned char> s;
  // Appends raw bytes, so two snapshots are equal only if every number agrees bit for bit, with no
  // tolerance.
  const auto add = [&s](const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    s.insert(s.end(), b, b + n);
  };
  const auto ints = [&add](std::initializer_list<int32_t> v) {
    for (int32_t x : v) add(&x, sizeof x);
  };
  ints({hdlc.tbuilt, hdlc.internal, hdlc.nres, hdlc.ttotconn, hdlc.first, hdlc.last, hdlc.ndrop,
        hdlc.nfrozen});
  add(hdlc.err_cnt.data(), 4 * hdlc.err_cnt.size());
  for (int32_t i = 1; i <= hdlc.nres; ++i) {
    // Residues are numbered from 1, so element 0 of the vector is passed over.
    const residue_type& r = hdlc.res[static_cast<size_t>(i)];
    ints({r.number, r.natom, r.np, r.nconn, r.nbend, r.nrots, r.ncons, r.start, r.err_cnt, r.valid,
          r.next, r.prev, r.bias_set});
    for (const Array<double>* a : {&r.x, &r.y, &r.z, &r.vcons, &r.biasv})
      add(a->data(), 8 * a->size());
    // Only the columns in use are compared: two 4-byte integers for a connection, four for a bend
    // or a rotation. The arrays may have more columns than the count says.
    add(r.iconn.data(), 8 * r.nconn);
    add(r.ibend.data(), 16 * r.nbend);
    add(r.irots.data(), 16 * r.nrots);
    add(r.at.data(), 4 * r.at.size());
    for (const matrix* m : {&r.ut, &r.iweight, &r.oldxyz}) {
      // Shape and tag go in with the data, so a matrix with the right numbers but other dimensions
      // is still noticed.
      ints({m->size, m->np[0], m->np[1]});
      add(m->tag.data(), m->tag.size());
      add(m->data.data(), 8 * m->data.size());
    }
  }
  return s;
}

class HdlcCheckpoint : public rivevu_test::ScratchDirectoryTest {
 protected:
  void SetUp() override {
    ScratchDirectoryTest::SetUp();
    hdlc = hdlc_ctrl{};
    // One code per atom: atoms 1 to 3 share code 1 and form the first residue, atoms 4 and 5 the
    // second.
    const std::vector<int32_t> codes = {1, 1, 1, 2, 2};
    glob.nat = 5;
    for (Array<int32_t>* a : {&glob.atom_spec, &glob.micspec, &glob.znuc}) allocate_i1(*a, 5);
    allocate_r1(glob.weight, 5);
    for (int32_t i = 1; i <= 5; ++i) {
      glob.atom_spec(i) = codes[static_cast<size_t>(i - 1)];
      glob.micspec(i) = 1;
      glob.znuc(i) = 6;
      glob.weight(i) = 1.0;
    }
    const int32_t zero[2] = {0, 0};
    rv_hdlc_init(5, glob.atom_spec.data(), 1, 0, zero, 0, zero);
    int32_t nicore = 0;
    // Yields the number of internal coordinates that rv_hdlc_create takes as an argument, so it
    // has to run between init and create.
    rv_hdlc_get_nivar(1, nicore);
    rv_hdlc_create(5, nicore, glob.atom_spec.data(), glob.micspec.data(), glob.znuc.data(), 1,
                   kFive.data(), glob.weight.data());
  }
  void TearDown() override {
    // The residues are destroyed through hdlc before the record is reset; after the reset their
    // list could no longer be reached.
    rv_hdlc_destroy();
    hdlc = hdlc_ctrl{};
    for (Array<int32_t>* a : {&glob.atom_spec, &glob.micspec, &glob.znuc}) deallocate_i1(*a);
    deallocate_r1(glob.weight);
    glob.nat = 0;
    printl = 0;
    ScratchDirectoryTest::TearDown();
  }
  static void Write() {
    // Writing and committing belong together here: the tests open the file only after both calls.
    rv_checkpoint_hdlc_write();
    checkpoint_commit();
  }
  // Reads the file back at the print level; returns the output.
  static std::string Read(bool& tok, int32_t level = 0) {
    // The level is raised for the read alone and goes back to 0 before returning, so later calls
    // in the test stay quiet.
    printl = level;
    ::testing::internal::CaptureStdout();
    rv_checkpoint_hdlc_read(tok);
    printl = 0;
    return ::testing::internal::GetCapturedStdout();
  }
  static residue_type& Residue(int32_t i) { return hdlc.res[static_cast<size_t>(i)]; }
};

TEST_F(HdlcCheckpoint, RestoresEveryStoredFieldExactly) {
  ASSERT_EQ(hdlc.nres, 2);
  // Values unlike those of freshly built residues, so that a read which skipped these fields would
  // show up.
  Residue(1).err_cnt = 3;
  Residue(1).biasv(1) = 0.25;
  Write();
  const std::vector<unsigned char> stored = Snapshot();
  // What a rebuilt run may hold instead.
  for (int32_t i = 1; i <= 2; ++i) {
    // Every field changed here must come back from the file. The atom, connection, bend and
    // rotation counts are left alone, because the read compares them with those of the run.
    residue_type& r = Residue(i);
    for (Array<double>* a : {&r.x, &r.y, &r.z, &r.biasv}) a->fill(9.5);
    r.ut.data.fill(-1.0);
    r.ut.tag = "changed";
    r.oldxyz.data.fill(2.0);
    r.err_cnt = 40;
    r.valid = !r.valid;
    r.bias_set = !r.bias_set;
    r.start += 7;
  }
  hdlc.err_cnt.fill(11);
  bool tok = false;
  const std::string out = Read(tok);
  EXPECT_TRUE(tok) << out;
  EXPECT_EQ(out, "");
  EXPECT_TRUE(Snapshot() == stored);
}

TEST_F(HdlcCheckpoint, StoredMatrixOfAnotherShapeReplacesTheResidues) {
  Write();
  // The copy has to be taken before the destroy, since its shape and data are what the matrix read
  // back is compared with.
  const matrix stored = Residue(1).ut;
  matrix_destroy(Residue(1).ut);
  // Room for only 6 numbers: the read has to give the matrix the stored shape before it fills in
  // the data.
  Residue(1).ut = matrix_create(2, 3, "small");
  bool tok = false;
  Read(tok);
  ASSERT_TRUE(tok);
  const matrix& ut = Residue(1).ut;
  EXPECT_EQ(ut.np[0], stored.np[0]);
  EXPECT_EQ(ut.np[1], stored.np[1]);
  EXPECT_EQ(ut.size, stored.np[0] * stored.np[1]);
  EXPECT_EQ(ut.tag, "Ut matrix           ");
  ASSERT_EQ(ut.data.size(), stored.data.size());
  EXPECT_EQ(std::memcmp(ut.data.data(), stored.data.data(), 8 * ut.data.size()), 0);
}

TEST_F(HdlcCheckpoint, FileOfUnbuiltResiduesLeavesThemAlone) {
  hdlc.tbuilt = 0;
  Write();
  // The 24 bytes are the 16 of the record plus a 4-byte length before and after it. No residue
  // records and no closing separator follow when nothing was built.
  EXPECT_EQ(Bytes(kFile).size(), 28u + 24u);  // the separator and the 16-byte sizes record
  hdlc.tbuilt = 1;
  const std::vector<double> x(Residue(1).x.data(), Residue(1).x.data() + 3);
  // A marker value: it would be overwritten if the read touched the residues.
  Residue(1).x.fill(4.0);
  bool tok = false;
  Read(tok);
  EXPECT_TRUE(tok);
  // The flag itself is taken from the file even though the residues stay as they were. It is set
  // back to 1 below so that TearDown again finds them marked as built.
  EXPECT_EQ(hdlc.tbuilt, 0);
  EXPECT_EQ(Residue(1).x(1), 4.0);
  hdlc.tbuilt = 1;
}

// A file or a run that does not fit: the read stops (or recovers) with the lines given, at
// print level 4.
struct FitCase {
  const char* name;
  std::function<void()> change;  // to the written file or the residues of the run
  bool tok;
  // Each text must occur somewhere in the output, in no particular order. The list is empty where
  // silence is expected.
  std::vector<std::string> texts;
};

// Overwrites four bytes in place and leaves the length of the file unchanged, so the records stay
// readable and only the number is wrong.
void PutInt(size_t at, int32_t v) {
  std::string b = Bytes(kFile);
  std::memcpy(&b[at], &v, 4);
  Store(kFile, b);
}

// The offset of the first residue record's field k (counted from 0).
size_t ResidueField(int k) {
  // The fields are 4-byte integers in the order number, natom, np, nconn, nbend, nrots, ncons.
  // Field 5, the rotation count, thus begins 20 bytes into the record.
  return AfterSeparator(kFile, "HDLC residue") + 4 * static_cast<size_t>(k);
}

void FewerBends(bool room) {
  residue_type& r = hdlc.res[1];
  ASSERT_GE(r.nbend, 2);
  // Lowers the count of the run, which makes the file hold two bends more. With room the array
  // keeps its old columns and the stored bends still fit; without room it is allocated again with
  // just the lower number of columns, and recovery must fail.
  r.nbend -= 2;
  if (!room) {
    deallocate_i2(r.ibend);
    allocate_i2(r.ibend, 4, r.nbend);
  }
}

class HdlcCheckpointFit : public HdlcCheckpoint, public ::testing::WithParamInterface<FitCase> {};

TEST_P(HdlcCheckpointFit, IsCheckedResidueByResidue) {
  const FitCase& c = GetParam();
  // Taken before the change, because FewerBends lowers it; a read that recovers has to bring the
  // stored count back.
  const int32_t nbend = Residue(1).nbend;
  Write();
  c.change();
  // Starts as the opposite of the expected answer, so the read has to set it itself.
  bool tok = !c.tok;
  const std::string out = Read(tok, 4);
  EXPECT_EQ(tok, c.tok) << out;
  for (const std::string& t : c.texts)
    EXPECT_NE(out.find(t), std::string::npos) << t << "\n" << out;
  if (c.tok) {
    EXPECT_EQ(Residue(1).nbend, nbend);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Residues, HdlcCheckpointFit,
    ::testing::Values(
        FitCase{"MissingFile",
                [] { fs::remove(kFile); },
                false,
                {"Checkpoint reading WARNING: File rv_hdlc.chk not found"}},
        FitCase{"OtherResidueCount",
                [] { PutInt(AfterSeparator(kFile, "HDLC sizes") + 8, 3); },
                false,
                {"Number of residues in checkpoint file inconsistent\n"}},
        FitCase{"OtherConnectionType",
                [] { PutInt(AfterSeparator(kFile, "HDLC sizes") + 12, 1); },
                false,
                {"Connection type in checkpoint file inconsistent\n"}},
        FitCase{"TwoMoreBendsWithRoom",
                [] { FewerBends(true); },
                true,
                {"Number of bends in residue   1 inconsistent in checkpoint file\n"
                 "Number of bends created",
                 "This will allow recovery\nProblem in reading checkpoint\nTrying to recover\n"
                 "Aiming at recovery\n"}},
        FitCase{"TwoMoreBendsWithoutRoom",
                [] { FewerBends(false); },
                false,
                {"Trying to recover\nFailed to recover due to number of bends\n"}},
        FitCase{"OtherRotationCount",
                [] { PutInt(ResidueField(5), hdlc.res[1].nrots + 50); },
                false,
                {"Number of rotations in residue   1 inconsistent in checkpoint file",
                 "Trying to recover\nFailed to recover due to number of rotations\n"}},
        FitCase{"OtherConnectionCount",
                [] { PutInt(ResidueField(3), hdlc.res[1].nconn + 5); },
                false,
                {"Number of connections in residue   1 inconsistent in checkpoint file",
                 "Trying to recover\nFailed to recover due to number of connections\n"}},
        FitCase{"OtherAtomAndConnectionCounts",
                [] {
                  // Residue 1 has three atoms, so 4 is wrong. The wrong connection count alone
                  // would lead to an attempt at recovery, but the atom count rules that out; both
                  // mismatches must still be reported.
                  PutInt(ResidueField(1), 4);
                  PutInt(ResidueField(3), 1);
                },
                false,
                {"Number of atoms in residue   1 inconsistent in checkpoint file\n"
                 "This will NOT allow recovery\n",
                 "Number of connections in residue   1 inconsistent",
                 "Problem in reading checkpoint\nNot trying to recover\n"}},
        FitCase{"OtherConstraintCount",
                [] { PutInt(ResidueField(6), 2); },
                false,
                {"Number of constraints in residue   1 inconsistent in checkpoint file\n"
                 "This will NOT allow recovery\n",
                 "Problem in reading checkpoint\nNot trying to recover\n"}},
        FitCase{"DamagedResidueRecord",
                [] {
                  std::string b = Bytes(kFile);
                  // Changes a byte in the length that stands just before the record's first field.
                  // The fields themselves stay intact, so the read has to fail on the framing of
                  // the record.
                  b[AfterSeparator(kFile, "HDLC residue") - 4] = 31;
                  Store(kFile, b);
                },
                false,
                {"Checkpoint reading WARNING: Error reading file (rv_hdlc.chk, record of \"HDLC "
                 "residue\")",
                 "\n*** Problem reading residue     1 ***\n\n"}},
        FitCase{"CutInsideTheArrays",
                [] { rivevu_test::Cut(kFile, AfterSeparator(kFile, "HDLC res arrays") + 8); },
                false,
                {"Checkpoint reading WARNING: Error (EOF) reading file (rv_hdlc.chk, record of "
                 "\"HDLC res arrays\")",
                 "*** Problem reading residue     1 ***"}},
        FitCase{"CutBeforeTheFirstMatrix",
                [] { rivevu_test::Cut(kFile, Bytes(kFile).find("Ut matrix") - 24); },
                false,
                {" Error reading UT matrix from checkpoint\n"}},
        FitCase{"CutBeforeTheEnd",
                [] { rivevu_test::Cut(kFile, Bytes(kFile).size() - 28); },
                false,
                {"Checkpoint reading WARNING: Error (EOF) reading file at separator END "
                 "(rv_hdlc.chk)"}}),
    [](const auto& info) { return std::string(info.param.name); });

class HdlcCheckpointUnfit : public HdlcCheckpoint, public ::testing::WithParamInterface<FitCase> {};

// Stored residues that do not fit the run stop the read without a line below print level 4,
// and no warning at any level.
TEST_P(HdlcCheckpointUnfit, StopsTheReadSilentlyBelowPrintLevelFour) {
  Write();
  // The change comes after the write, so file and run disagree only in what the case altered. The
  // cases here are all mismatched counts or types in an otherwise readable file; a damaged file
  // prints its warning even at level 0.
  GetParam().change();
  bool tok = true;
  EXPECT_EQ(Read(tok, 3), "");
  EXPECT_FALSE(tok);
}

INSTANTIATE_TEST_SUITE_P(
    Residues, HdlcCheckpointUnfit,
    ::testing::Values(
        FitCase{"OtherResidueCount", [] { PutInt(AfterSeparator(kFile, "HDLC sizes") + 8, 3); }, false, {}},
        FitCase{"OtherConnectionType", [] { PutInt(AfterSeparator(kFile, "HDLC sizes") + 12, 1); }, false, {}},
        FitCase{"TwoMoreBendsWithoutRoom", [] { FewerBends(false); }, false, {}},
        FitCase{"OtherRotationCount", [] { PutInt(ResidueField(5), hdlc.res[1].nrots + 50); }, false, {}},
        FitCase{"OtherConnectionCount", [] { PutInt(ResidueField(3), hdlc.res[1].nconn + 5); }, false, {}},
        FitCase{"OtherConstraintCount", [] { PutInt(ResidueField(6), 2); }, false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A cut inside a later residue keeps the residues read before it.
TEST_F(HdlcCheckpoint, CutInTheSecondResidueKeepsTheFirst) {
  Write();
  const double x1 = Residue(1).x(1);
  const std::string b = Bytes(kFile);
  // The second search starts one character after the first hit, otherwise it would find the first
  // residue again.
  const size_t second = b.find("HDLC residue", b.find("HDLC residue") + 1);
  ASSERT_NE(second, std::string::npos);
  rivevu_test::Cut(kFile, second + 40);
  // A marker that the stored value must replace. The read then fails in the second residue, and
  // what it has already put into the first is not undone.
  Residue(1).x(1) = 8.0;
  bool tok = true;
  const std::string out = Read(tok, 0);
  EXPECT_FALSE(tok);
  EXPECT_EQ(Residue(1).x(1), x1);
  EXPECT_NE(out.find("Checkpoint reading WARNING: "), std::string::npos);
  EXPECT_EQ(out.find("*** Problem reading residue"), std::string::npos);  // print level 0
}

// The main cycle: a cluster minimisation in HDLC coordinates stopped after six cycles and
// restarted, the host passing another start structure (the residues it would build there
// differ), reaches the uninterrupted result.
std::vector<double> Cluster(double shift) {
  // The shift moves atom 3 along x and atom 5 along y. With 0.08 they go from 0.66 to 0.74 and
  // from -0.57 to -0.65, while the other three atoms stay put.
  return {0.00, 0.00,  0.62, 0.00,  0.00,  -0.58,         0.66 + shift, 0.00,
          0.02, -0.31, 0.55, -0.03, -0.33, -0.57 - shift, 0.01};
}

struct RunResult {
  // Empty when the run ended without an error.
  std::string error;
  std::vector<double> last;
  size_t evaluations = 0;
};

RunResult RunCluster(int32_t icoord, const std::vector<double>& start, int32_t maxcycle,
                     int32_t dump, int32_t restart) {
  rivevu_test::HostSettings s;
  s.start = start;
  // One code for all five atoms puts the whole cluster into a single residue.
  s.codes.assign(5, 1);
  s.icoord = icoord;
  s.tolerance = 1e-6;
  s.etolerance = 1e-9;
  s.maxstep = 0.2;
  s.maxcycle = maxcycle;
  s.extra = [dump, restart](const rivevu_test::ParamArgs& a) {
    a.I(14) = 3;
    a.I(15) = 0;
    a.I(21) = dump;
    a.I(22) = restart;
  };
  RunResult r;
  ::testing::internal::CaptureStdout();
  r.error = rivevu_test::RunOptimiser(s, rivevu_test::LennardJonesCluster);
  ::testing::internal::GetCapturedStdout();
  r.evaluations = rivevu_test::Host().evaluated.size();
  // A run that failed before its first evaluation leaves last empty, since back() on an empty list
  // is undefined.
  if (r.evaluations > 0) r.last = rivevu_test::Host().evaluated.back();
  return r;
}

class HdlcRestart : public rivevu_test::ScratchDirectoryTest,
                    public ::testing::WithParamInterface<int32_t> {};

TEST_P(HdlcRestart, FromAnotherStartStructureReachesTheUninterruptedResult) {
  const int32_t icoord = GetParam();
  // The reference: one run with neither checkpoint writing nor restart, and with cycles enough to
  // converge.
  const RunResult full = RunCluster(icoord, Cluster(0.0), 1000, 0, 0);
  ASSERT_EQ(full.error, "");
  // Six cycles with a dump at every cycle. Reaching the cycle limit must not count as an error.
  const RunResult stopped = RunCluster(icoord, Cluster(0.0), 6, 1, 0);
  ASSERT_EQ(stopped.error, "");
  EXPECT_TRUE(fs::exists(kFile));
  const RunResult resumed = RunCluster(icoord, Cluster(0.08), 1000, 1, 1);
  ASSERT_EQ(resumed.error, "");
  // Equal totals mean that the restart neither repeats an evaluation nor needs extra ones, which
  // it would if the shifted start structure had any influence.
  EXPECT_EQ(stopped.evaluations + resumed.evaluations, full.evaluations);
  ASSERT_EQ(resumed.last.size(), full.last.size());
  for (size_t i = 0; i < full.last.size(); ++i)
    EXPECT_NEAR(resumed.last[i], full.last[i], 1e-10) << i;
}

INSTANTIATE_TEST_SUITE_P(Coordinates, HdlcRestart, ::testing::Values(1, 2), [](const auto& info) {
  return std::string(info.param == 1 ? "Hdlc" : "HdlcTotalConnection");
});

}  // namespace
