// Method-word classification and the task table.
#include "job/JobEngine.h"

#include <gtest/gtest.h>

namespace vexalo {
namespace {

// The size check and the lookups work together: the 17 listed words are distinct, so finding each
// one in a table of 17 entries leaves no room for an unlisted word.
TEST(JobEngine, TaskTableHoldsTheSeventeenWords) {
  const auto& table = JobEngine::AvailableCommands();
  const char* words[] = {"debug", "energy", "grad", "numgrad", "opt",     "md",
                         "sponge", "wfn",   "eda",  "xas",     "mecp",    "freq",
                         "dmecp", "numfreq", "pi",  "tddft",   "msdft"};
  EXPECT_EQ(table.size(), 17u);
  for (const char* w : words) EXPECT_EQ(table.count(w), 1u) << w;
  EXPECT_EQ(table.at("mecp"), table.at("dmecp"));
}

struct WordCase {
  const char* word;
  // Which classifiers accept it: SCF, CHARMM, QMMM, NDDO, NDDOMM, XTB, XTBMM, External, NOSI.
  const char* accepted;
};

// The names of the accepting classifiers are joined into one string, so a word taken by two of
// them fails as surely as a word taken by none. An empty expectation means that every classifier
// must refuse. "B3LYP" is refused while "b3lyp" is accepted: the classifiers expect lower case,
// which is why the task handlers convert the word first.
TEST(JobEngine, ClassifiersPartitionTheMethodWords) {
  const WordCase cases[] = {
      {"hf", "SCF"},          {"b3lyp", "SCF"},       {"m06hf", "SCF"},      {"lda", "SCF"},
      {"B3LYP", ""},          {"b3lpy", ""},          {"charmm", "CHARMM"},  {"hf/charmm", "QMMM"},
      {"pbe0/charmm", "QMMM"}, {"charmm/hf", ""},     {"hf/charmm/x", ""},   {"hf/", ""},
      {"xtb/hf", ""},         {"mndo", "NDDO"},       {"pmow", "NDDO"},      {"pm6", "NDDO"},
      {"am1/charmm", "NDDOMM"}, {"pm7", ""},          {"xtb", "XTB"},        {"xtb/charmm", "XTBMM"},
      {"external", "External"}, {"nosi", "NOSI"},     {"", ""}};
  for (const WordCase& c : cases) {
    std::string qm = "unchanged", mm = "unchanged";
    std::string got;
    auto add = [&](bool yes, const char* name) { if (yes) got += name; };
    add(JobEngine::IsSCF(c.word), "SCF");
    add(JobEngine::IsCHARMM(c.word), "CHARMM");
    add(JobEngine::IsQMMM(c.word, qm, mm), "QMMM");
    add(JobEngine::IsNDDO(c.word), "NDDO");
    add(JobEngine::IsNDDOMM(c.word, qm, mm), "NDDOMM");
    add(JobEngine::IsXTB(c.word), "XTB");
    add(JobEngine::IsXTBMM(c.word), "XTBMM");
    add(JobEngine::IsExternal(c.word), "External");
    add(JobEngine::IsNOSI(c.word), "NOSI");
    EXPECT_EQ(got, c.accepted) << c.word;
  }
}

// Pins what happens to the output arguments on refusal. "hf/charmm/x" is refused, yet qm and mm
// are already overwritten with "hf" and "charmm/x"; a word without a slash leaves both untouched.
// A caller may therefore rely on them only after a true result.
TEST(JobEngine, CombinedWordsSplitAtTheFirstSlashEvenWhenRejected) {
  std::string qm = "a", mm = "b";
  EXPECT_FALSE(JobEngine::IsQMMM("hf/charmm/x", qm, mm));
  EXPECT_EQ(qm, "hf");
  EXPECT_EQ(mm, "charmm/x");
  qm = "a";
  mm = "b";
  EXPECT_FALSE(JobEngine::IsNDDOMM("pm3", qm, mm));
  EXPECT_EQ(qm, "a");
  EXPECT_EQ(mm, "b");
  EXPECT_TRUE(JobEngine::IsNDDOMM("pm3/charmm", qm, mm));
  EXPECT_EQ(qm, "pm3");
}

}  // namespace
}  // namespace vexalo
