// The solvent table: names and the SMD solvent descriptors (dielectric constant, refraction
// index, Abraham hydrogen-bond acidity and basicity, aromaticity, halogenicity, macroscopic
// surface tension) as published with the SMD solvation model (A. V. Marenich, C. J. Cramer and
// D. G. Truhlar, J. Phys. Chem. B 113, 6378 (2009), and its solvent descriptor database), all
// eight arrays in one common order.
#include "chem/Solvents.h"

namespace vexalo {

const char* const Solvents::SolventNames[Solvents::NumSolvents] = {
    "water",
    "acetic acid",
    "acetone",
    "acetonitrile",
    "acetophenone",
    "aniline",
    "anisole",
    "benzaldehyde",
    "benzene",
    "benzonitrile",
    "benzyl chloride",
    "1-bromo-2-methylpropane",
    "bromobenzene",
    "bromoethane",
    "bromoform",
    "1-bromooctane",
    "1-bromopentane",
    "2-bromopropane",
    "1-bromopropane",
    "butanal",
    "butanoic acid",
    "1-butanol",
    "2-butanol",
    "butanone",
    "butanonitrile",
    "butyl acetate",
    "butylamine",
    "n-butylbenzene",
    "sec-butylbenzene",
    "tert-butylbenzene",
    "carbon disulfide",
    "carbon tetrachloride",
    "chlorobenzene",
    "sec-butyl chloride",
    "chloroform",
    "1-chlorohexane",
    "1-chloropentane",
    "1-chloropropane",
    "o-chlorotoluene",
    "m-cresol",
    "o-cresol",
    "cyclohexane",
    "cyclohexanone",
    "cyclopentane",
    "cyclopentanol",
    "cyclopentanone",
    "cis-decalin",
    "trans-decalin",
    "decalin (cis/trans mixture)",
    "n-decane",
    "1-decanol",
    "1,2-dibromoethane",
    "dibromomethane",
    "dibutyl ether",
    "o-dichlorobenzene",
    "1,2-dichloroethane",
    "cis-dichloroethylene",
    "trans-dichloroethylene",
    "dichloromethane",
    "diethyl ether",
    "diethyl sulfide",
    "diethylamine",
    "diiodomethane",
    "diisopropyl ether",
    "dimethyl disulfide",
    "dimethyl sulfoxide",
    "n,n-dimethylacetamide",
    "cis-1,2-dimethylcyclohexane",
    "n,n-dimethylformamide",
    "2,4-dimethylpentane",
    "2,4-dimethylpyridine",
    "2,6-dimethylpyridine",
    "1,4-dioxane",
    "diphenyl ether",
    "dipropylamine",
    "n-dodecane",
    "1,2-ethanediol",
    "ethanethiol",
    "ethanol",
    "ethyl acetate",
    "ethyl formate",
    "ethylbenzene",
    "ethylphenyl ether",
    "fluorobenzene",
    "1-fluorooctane",
    "formamide",
    "formic acid",
    "n-heptane",
    "1-heptanol",
    "2-heptanone",
    "4-heptanone",
    "n-hexadecane",
    "n-hexane",
    "hexanoic acid",
    "1-hexanol",
    "2-hexanone",
    "1-hexene",
    "1-hexyne",
    "iodobenzene",
    "1-iodobutane",
    "iodoethane",
    "1-iodohexadecane",
    "iodomethane",
    "1-iodopentane",
    "1-iodopropane",
    "isopropylbenzene",
    "p-isopropyltoluene",
    "mesitylene",
    "methanol",
    "2-methoxyethanol",
    "methyl acetate",
    "methyl benzoate",
    "methyl butanoate",
    "methyl formate",
    "4-methyl-2-pentanone",
    "methyl propanoate",
    "2-methyl-1-propanol",
    "2-methyl-2-propanol",
    "n-methylaniline",
    "methylcyclohexane",
    "n-methylformamide (e/z mixture)",
    "2-methylpentane",
    "2-methylpyridine",
    "3-methylpyridine",
    "4-methylpyridine",
    "nitrobenzene",
    "nitroethane",
    "nitromethane",
    "1-nitropropane",
    "2-nitropropane",
    "o-nitrotoluene",
    "n-nonane",
    "1-nonanol",
    "5-nonanone",
    "n-octane",
    "1-octanol",
    "2-octanone",
    "n-pentadecane",
    "pentanal",
    "n-pentane",
    "pentanoic acid",
    "1-pentanol",
    "2-pentanone",
    "3-pentanone",
    "1-pentene",
    "e-2-pentene",
    "pentyl acetate",
    "pentylamine",
    "perfluorobenzene",
    "phenylmethanol",
    "propanal",
    "propanoic acid",
    "1-propanol",
    "2-propanol",
    "propanonitrile",
    "2-propen-1-ol",
    "propyl acetate",
    "propylamine",
    "pyridine",
    "tetrachloroethene",
    "tetrahydrofuran",
    "tetrahydrothiophene-s,s-dioxide",
    "tetralin",
    "thiophene",
    "thiophenol",
    "toluene",
    "tributyl phosphate",
    "1,1,1-trichloroethane",
    "1,1,2-trichloroethane",
    "trichloroethene",
    "triethylamine",
    "2,2,2-trifluoroethanol",
    "1,2,4-trimethylbenzene",
    "2,2,4-trimethylpentane",
    "n-undecane",
    "m-xylene",
    "o-xylene",
    "p-xylene",
    "xylene (mixture)",
    "1,1-dichloroethane",
    "1-iodopentene",
    "1-pentyne",
    "2-chlorobutane",
    "benzyl alcohol",
};

const double Solvents::DielectricConstants[Solvents::NumSolvents] = {
    78.3553,  // water
    6.2528,  // acetic acid
    20.493,  // acetone
    35.688,  // acetonitrile
    17.44,  // acetophenone
    6.8882,  // aniline
    4.2247,  // anisole
    18.22,  // benzaldehyde
    2.2706,  // benzene
    25.592,  // benzonitrile
    6.7175,  // benzyl chloride
    7.7792,  // 1-bromo-2-methylpropane
    5.3954,  // bromobenzene
    9.01,  // bromoethane
    4.2488,  // bromoform
    5.0244,  // 1-bromooctane
    6.269,  // 1-bromopentane
    9.361,  // 2-bromopropane
    8.0496,  // 1-bromopropane
    13.45,  // butanal
    2.9931,  // butanoic acid
    17.332,  // 1-butanol
    15.944,  // 2-butanol
    18.246,  // butanone
    24.291,  // butanonitrile
    4.9941,  // butyl acetate
    4.6178,  // butylamine
    2.36,  // n-butylbenzene
    2.3446,  // sec-butylbenzene
    2.3447,  // tert-butylbenzene
    2.6105,  // carbon disulfide
    2.228,  // carbon tetrachloride
    5.6968,  // chlorobenzene
    8.393,  // sec-butyl chloride
    4.7113,  // chloroform
    5.9491,  // 1-chlorohexane
    6.5022,  // 1-chloropentane
    8.3548,  // 1-chloropropane
    4.6331,  // o-chlorotoluene
    12.44,  // m-cresol
    6.76,  // o-cresol
    2.0165,  // cyclohexane
    15.619,  // cyclohexanone
    1.9608,  // cyclopentane
    16.989,  // cyclopentanol
    13.58,  // cyclopentanone
    2.2139,  // cis-decalin
    2.1781,  // trans-decalin
    2.196,  // decalin (cis/trans mixture)
    1.9846,  // n-decane
    7.5305,  // 1-decanol
    4.9313,  // 1,2-dibromoethane
    7.2273,  // dibromomethane
    3.0473,  // dibutyl ether
    9.9949,  // o-dichlorobenzene
    10.125,  // 1,2-dichloroethane
    9.2,  // cis-dichloroethylene
    2.14,  // trans-dichloroethylene
    8.93,  // dichloromethane
    4.24,  // diethyl ether
    5.723,  // diethyl sulfide
    3.5766,  // diethylamine
    5.32,  // diiodomethane
    3.38,  // diisopropyl ether
    9.6,  // dimethyl disulfide
    46.826,  // dimethyl sulfoxide
    37.781,  // n,n-dimethylacetamide
    2.06,  // cis-1,2-dimethylcyclohexane
    37.219,  // n,n-dimethylformamide
    1.8939,  // 2,4-dimethylpentane
    9.4176,  // 2,4-dimethylpyridine
    7.1735,  // 2,6-dimethylpyridine
    2.2099,  // 1,4-dioxane
    3.73,  // diphenyl ether
    2.9112,  // dipropylamine
    2.006,  // n-dodecane
    40.245,  // 1,2-ethanediol
    6.667,  // ethanethiol
    24.852,  // ethanol
    5.9867,  // ethyl acetate
    8.331,  // ethyl formate
    2.4339,  // ethylbenzene
    4.1797,  // ethylphenyl ether
    5.42,  // fluorobenzene
    3.89,  // 1-fluorooctane
    108.94,  // formamide
    51.1,  // formic acid
    1.9113,  // n-heptane
    11.321,  // 1-heptanol
    11.658,  // 2-heptanone
    12.257,  // 4-heptanone
    2.0402,  // n-hexadecane
    1.8819,  // n-hexane
    2.6,  // hexanoic acid
    12.51,  // 1-hexanol
    14.136,  // 2-hexanone
    2.0717,  // 1-hexene
    2.615,  // 1-hexyne
    4.547,  // iodobenzene
    6.173,  // 1-iodobutane
    7.6177,  // iodoethane
    3.5338,  // 1-iodohexadecane
    6.865,  // iodomethane
    5.6973,  // 1-iodopentane
    6.9626,  // 1-iodopropane
    2.3712,  // isopropylbenzene
    2.2322,  // p-isopropyltoluene
    2.265,  // mesitylene
    32.613,  // methanol
    17.2,  // 2-methoxyethanol
    6.8615,  // methyl acetate
    6.7367,  // methyl benzoate
    5.5607,  // methyl butanoate
    8.8377,  // methyl formate
    12.887,  // 4-methyl-2-pentanone
    6.0777,  // methyl propanoate
    16.777,  // 2-methyl-1-propanol
    12.47,  // 2-methyl-2-propanol
    5.96,  // n-methylaniline
    2.024,  // methylcyclohexane
    181.56,  // n-methylformamide (e/z mixture)
    1.89,  // 2-methylpentane
    9.9533,  // 2-methylpyridine
    11.645,  // 3-methylpyridine
    11.957,  // 4-methylpyridine
    34.809,  // nitrobenzene
    28.29,  // nitroethane
    36.562,  // nitromethane
    23.73,  // 1-nitropropane
    25.654,  // 2-nitropropane
    25.669,  // o-nitrotoluene
    1.9605,  // n-nonane
    8.5991,  // 1-nonanol
    10.6,  // 5-nonanone
    1.9406,  // n-octane
    9.8629,  // 1-octanol
    9.4678,  // 2-octanone
    2.0333,  // n-pentadecane
    10.0,  // pentanal
    1.8371,  // n-pentane
    2.6924,  // pentanoic acid
    15.13,  // 1-pentanol
    15.2,  // 2-pentanone
    16.78,  // 3-pentanone
    1.9905,  // 1-pentene
    2.051,  // e-2-pentene
    4.7297,  // pentyl acetate
    4.201,  // pentylamine
    2.029,  // perfluorobenzene
    12.457,  // phenylmethanol
    18.5,  // propanal
    3.44,  // propanoic acid
    20.524,  // 1-propanol
    19.264,  // 2-propanol
    29.324,  // propanonitrile
    19.011,  // 2-propen-1-ol
    5.5205,  // propyl acetate
    4.9912,  // propylamine
    12.978,  // pyridine
    2.268,  // tetrachloroethene
    7.4257,  // tetrahydrofuran
    43.962,  // tetrahydrothiophene-s,s-dioxide
    2.771,  // tetralin
    2.727,  // thiophene
    4.2728,  // thiophenol
    2.3741,  // toluene
    8.1781,  // tributyl phosphate
    7.0826,  // 1,1,1-trichloroethane
    7.1937,  // 1,1,2-trichloroethane
    3.422,  // trichloroethene
    2.3832,  // triethylamine
    26.726,  // 2,2,2-trifluoroethanol
    2.3653,  // 1,2,4-trimethylbenzene
    1.9358,  // 2,2,4-trimethylpentane
    1.991,  // n-undecane
    2.3478,  // m-xylene
    2.5454,  // o-xylene
    2.2705,  // p-xylene
    2.3879,  // xylene (mixture)
    10.19,  // 1,1-dichloroethane
    5.78,  // 1-iodopentene
    2.06,  // 1-pentyne
    8.39,  // 2-chlorobutane
    11.92,  // benzyl alcohol
};

const double Solvents::RefractionIndices[Solvents::NumSolvents] = {
    1.3328,  // water
    1.372,  // acetic acid
    1.3588,  // acetone
    1.3442,  // acetonitrile
    1.5372,  // acetophenone
    1.5863,  // aniline
    1.5174,  // anisole
    1.5463,  // benzaldehyde
    1.5011,  // benzene
    1.5289,  // benzonitrile
    1.5391,  // benzyl chloride
    1.4348,  // 1-bromo-2-methylpropane
    1.5597,  // bromobenzene
    1.4239,  // bromoethane
    1.6005,  // bromoform
    1.4524,  // 1-bromooctane
    1.4447,  // 1-bromopentane
    1.4251,  // 2-bromopropane
    1.4343,  // 1-bromopropane
    1.3843,  // butanal
    1.398,  // butanoic acid
    1.3993,  // 1-butanol
    1.3978,  // 2-butanol
    1.3788,  // butanone
    1.3842,  // butanonitrile
    1.3941,  // butyl acetate
    1.4031,  // butylamine
    1.4898,  // n-butylbenzene
    1.4895,  // sec-butylbenzene
    1.4927,  // tert-butylbenzene
    1.6319,  // carbon disulfide
    1.4601,  // carbon tetrachloride
    1.5241,  // chlorobenzene
    1.3971,  // sec-butyl chloride
    1.4459,  // chloroform
    1.4199,  // 1-chlorohexane
    1.4127,  // 1-chloropentane
    1.3879,  // 1-chloropropane
    1.5268,  // o-chlorotoluene
    1.5438,  // m-cresol
    1.5361,  // o-cresol
    1.4266,  // cyclohexane
    1.4507,  // cyclohexanone
    1.4065,  // cyclopentane
    1.453,  // cyclopentanol
    1.4366,  // cyclopentanone
    1.481,  // cis-decalin
    1.4695,  // trans-decalin
    1.4753,  // decalin (cis/trans mixture)
    1.4102,  // n-decane
    1.4372,  // 1-decanol
    1.5387,  // 1,2-dibromoethane
    1.542,  // dibromomethane
    1.3992,  // dibutyl ether
    1.5515,  // o-dichlorobenzene
    1.4448,  // 1,2-dichloroethane
    1.449,  // cis-dichloroethylene
    1.4454,  // trans-dichloroethylene
    1.4242,  // dichloromethane
    1.3526,  // diethyl ether
    1.443,  // diethyl sulfide
    1.3864,  // diethylamine
    1.7425,  // diiodomethane
    1.3679,  // diisopropyl ether
    1.5289,  // dimethyl disulfide
    1.417,  // dimethyl sulfoxide
    1.438,  // n,n-dimethylacetamide
    1.436,  // cis-1,2-dimethylcyclohexane
    1.4305,  // n,n-dimethylformamide
    1.3815,  // 2,4-dimethylpentane
    1.501,  // 2,4-dimethylpyridine
    1.4953,  // 2,6-dimethylpyridine
    1.4224,  // 1,4-dioxane
    1.5787,  // diphenyl ether
    1.405,  // dipropylamine
    1.4216,  // n-dodecane
    1.4318,  // 1,2-ethanediol
    1.431,  // ethanethiol
    1.3611,  // ethanol
    1.3723,  // ethyl acetate
    1.3599,  // ethyl formate
    1.4959,  // ethylbenzene
    1.5076,  // ethylphenyl ether
    1.4684,  // fluorobenzene
    1.3935,  // 1-fluorooctane
    1.4472,  // formamide
    1.3714,  // formic acid
    1.3878,  // n-heptane
    1.4249,  // 1-heptanol
    1.4088,  // 2-heptanone
    1.4069,  // 4-heptanone
    1.4345,  // n-hexadecane
    1.3749,  // n-hexane
    1.4163,  // hexanoic acid
    1.4178,  // 1-hexanol
    1.4007,  // 2-hexanone
    1.3837,  // 1-hexene
    1.3989,  // 1-hexyne
    1.62,  // iodobenzene
    1.5001,  // 1-iodobutane
    1.5133,  // iodoethane
    1.4806,  // 1-iodohexadecane
    1.538,  // iodomethane
    1.4959,  // 1-iodopentane
    1.5058,  // 1-iodopropane
    1.4915,  // isopropylbenzene
    1.4909,  // p-isopropyltoluene
    1.4994,  // mesitylene
    1.3288,  // methanol
    1.4024,  // 2-methoxyethanol
    1.3614,  // methyl acetate
    1.5164,  // methyl benzoate
    1.3878,  // methyl butanoate
    1.3433,  // methyl formate
    1.3962,  // 4-methyl-2-pentanone
    1.3775,  // methyl propanoate
    1.3955,  // 2-methyl-1-propanol
    1.3878,  // 2-methyl-2-propanol
    1.5684,  // n-methylaniline
    1.4231,  // methylcyclohexane
    1.4319,  // n-methylformamide (e/z mixture)
    1.3715,  // 2-methylpentane
    1.4957,  // 2-methylpyridine
    1.504,  // 3-methylpyridine
    1.5037,  // 4-methylpyridine
    1.5562,  // nitrobenzene
    1.3917,  // nitroethane
    1.3817,  // nitromethane
    1.4018,  // 1-nitropropane
    1.3944,  // 2-nitropropane
    1.545,  // o-nitrotoluene
    1.4054,  // n-nonane
    1.4333,  // 1-nonanol
    1.4195,  // 5-nonanone
    1.3974,  // n-octane
    1.4295,  // 1-octanol
    1.4151,  // 2-octanone
    1.4315,  // n-pentadecane
    1.3944,  // pentanal
    1.3575,  // n-pentane
    1.4085,  // pentanoic acid
    1.4101,  // 1-pentanol
    1.3895,  // 2-pentanone
    1.3924,  // 3-pentanone
    1.3715,  // 1-pentene
    1.3793,  // e-2-pentene
    1.4023,  // pentyl acetate
    1.448,  // pentylamine
    1.3777,  // perfluorobenzene
    1.5396,  // phenylmethanol
    1.3636,  // propanal
    1.3869,  // propanoic acid
    1.385,  // 1-propanol
    1.3776,  // 2-propanol
    1.3655,  // propanonitrile
    1.4135,  // 2-propen-1-ol
    1.3842,  // propyl acetate
    1.387,  // propylamine
    1.5095,  // pyridine
    1.5053,  // tetrachloroethene
    1.405,  // tetrahydrofuran
    1.4833,  // tetrahydrothiophene-s,s-dioxide
    1.5413,  // tetralin
    1.5289,  // thiophene
    1.5893,  // thiophenol
    1.4961,  // toluene
    1.4224,  // tributyl phosphate
    1.4379,  // 1,1,1-trichloroethane
    1.4714,  // 1,1,2-trichloroethane
    1.4773,  // trichloroethene
    1.401,  // triethylamine
    1.2907,  // 2,2,2-trifluoroethanol
    1.5048,  // 1,2,4-trimethylbenzene
    1.3915,  // 2,2,4-trimethylpentane
    1.4398,  // n-undecane
    1.4972,  // m-xylene
    1.5055,  // o-xylene
    1.4958,  // p-xylene
    1.4995,  // xylene (mixture)
    1.445,  // 1,1-dichloroethane
    1.495,  // 1-iodopentene
    1.385,  // 1-pentyne
    1.402,  // 2-chlorobutane
    1.54,  // benzyl alcohol
};

const double Solvents::AbrahamAlphas[Solvents::NumSolvents] = {
    0.82,  // water
    0.61,  // acetic acid
    0.04,  // acetone
    0.07,  // acetonitrile
    0.0,  // acetophenone
    0.26,  // aniline
    0.0,  // anisole
    0.0,  // benzaldehyde
    0.0,  // benzene
    0.0,  // benzonitrile
    0.0,  // benzyl chloride
    0.0,  // 1-bromo-2-methylpropane
    0.0,  // bromobenzene
    0.0,  // bromoethane
    0.15,  // bromoform
    0.0,  // 1-bromooctane
    0.0,  // 1-bromopentane
    0.0,  // 2-bromopropane
    0.0,  // 1-bromopropane
    0.0,  // butanal
    0.6,  // butanoic acid
    0.37,  // 1-butanol
    0.33,  // 2-butanol
    0.0,  // butanone
    0.0,  // butanonitrile
    0.0,  // butyl acetate
    0.16,  // butylamine
    0.0,  // n-butylbenzene
    0.0,  // sec-butylbenzene
    0.0,  // tert-butylbenzene
    0.0,  // carbon disulfide
    0.0,  // carbon tetrachloride
    0.0,  // chlorobenzene
    0.0,  // sec-butyl chloride
    0.15,  // chloroform
    0.0,  // 1-chlorohexane
    0.0,  // 1-chloropentane
    0.0,  // 1-chloropropane
    0.0,  // o-chlorotoluene
    0.57,  // m-cresol
    0.52,  // o-cresol
    0.0,  // cyclohexane
    0.0,  // cyclohexanone
    0.0,  // cyclopentane
    0.32,  // cyclopentanol
    0.0,  // cyclopentanone
    0.0,  // cis-decalin
    0.0,  // trans-decalin
    0.0,  // decalin (cis/trans mixture)
    0.0,  // n-decane
    0.37,  // 1-decanol
    0.1,  // 1,2-dibromoethane
    0.1,  // dibromomethane
    0.0,  // dibutyl ether
    0.0,  // o-dichlorobenzene
    0.1,  // 1,2-dichloroethane
    0.11,  // cis-dichloroethylene
    0.09,  // trans-dichloroethylene
    0.1,  // dichloromethane
    0.0,  // diethyl ether
    0.0,  // diethyl sulfide
    0.08,  // diethylamine
    0.05,  // diiodomethane
    0.0,  // diisopropyl ether
    0.0,  // dimethyl disulfide
    0.0,  // dimethyl sulfoxide
    0.0,  // n,n-dimethylacetamide
    0.0,  // cis-1,2-dimethylcyclohexane
    0.0,  // n,n-dimethylformamide
    0.0,  // 2,4-dimethylpentane
    0.0,  // 2,4-dimethylpyridine
    0.0,  // 2,6-dimethylpyridine
    0.0,  // 1,4-dioxane
    0.0,  // diphenyl ether
    0.08,  // dipropylamine
    0.0,  // n-dodecane
    0.58,  // 1,2-ethanediol
    0.0,  // ethanethiol
    0.37,  // ethanol
    0.0,  // ethyl acetate
    0.0,  // ethyl formate
    0.0,  // ethylbenzene
    0.0,  // ethylphenyl ether
    0.0,  // fluorobenzene
    0.0,  // 1-fluorooctane
    0.62,  // formamide
    0.75,  // formic acid
    0.0,  // n-heptane
    0.37,  // 1-heptanol
    0.0,  // 2-heptanone
    0.0,  // 4-heptanone
    0.0,  // n-hexadecane
    0.0,  // n-hexane
    0.6,  // hexanoic acid
    0.37,  // 1-hexanol
    0.0,  // 2-hexanone
    0.0,  // 1-hexene
    0.12,  // 1-hexyne
    0.0,  // iodobenzene
    0.0,  // 1-iodobutane
    0.0,  // iodoethane
    0.0,  // 1-iodohexadecane
    0.0,  // iodomethane
    0.0,  // 1-iodopentane
    0.0,  // 1-iodopropane
    0.0,  // isopropylbenzene
    0.0,  // p-isopropyltoluene
    0.0,  // mesitylene
    0.43,  // methanol
    0.3,  // 2-methoxyethanol
    0.0,  // methyl acetate
    0.0,  // methyl benzoate
    0.0,  // methyl butanoate
    0.0,  // methyl formate
    0.0,  // 4-methyl-2-pentanone
    0.0,  // methyl propanoate
    0.37,  // 2-methyl-1-propanol
    0.31,  // 2-methyl-2-propanol
    0.17,  // n-methylaniline
    0.0,  // methylcyclohexane
    0.4,  // n-methylformamide (e/z mixture)
    0.0,  // 2-methylpentane
    0.0,  // 2-methylpyridine
    0.0,  // 3-methylpyridine
    0.0,  // 4-methylpyridine
    0.0,  // nitrobenzene
    0.02,  // nitroethane
    0.06,  // nitromethane
    0.0,  // 1-nitropropane
    0.0,  // 2-nitropropane
    0.0,  // o-nitrotoluene
    0.0,  // n-nonane
    0.37,  // 1-nonanol
    0.0,  // 5-nonanone
    0.0,  // n-octane
    0.37,  // 1-octanol
    0.0,  // 2-octanone
    0.0,  // n-pentadecane
    0.0,  // pentanal
    0.0,  // n-pentane
    0.6,  // pentanoic acid
    0.37,  // 1-pentanol
    0.0,  // 2-pentanone
    0.0,  // 3-pentanone
    0.0,  // 1-pentene
    0.0,  // e-2-pentene
    0.0,  // pentyl acetate
    0.16,  // pentylamine
    0.0,  // perfluorobenzene
    0.33,  // phenylmethanol
    0.0,  // propanal
    0.6,  // propanoic acid
    0.37,  // 1-propanol
    0.33,  // 2-propanol
    0.02,  // propanonitrile
    0.38,  // 2-propen-1-ol
    0.0,  // propyl acetate
    0.16,  // propylamine
    0.0,  // pyridine
    0.0,  // tetrachloroethene
    0.0,  // tetrahydrofuran
    0.0,  // tetrahydrothiophene-s,s-dioxide
    0.0,  // tetralin
    0.0,  // thiophene
    0.09,  // thiophenol
    0.0,  // toluene
    0.0,  // tributyl phosphate
    0.0,  // 1,1,1-trichloroethane
    0.13,  // 1,1,2-trichloroethane
    0.08,  // trichloroethene
    0.0,  // triethylamine
    0.57,  // 2,2,2-trifluoroethanol
    0.0,  // 1,2,4-trimethylbenzene
    0.0,  // 2,2,4-trimethylpentane
    0.0,  // n-undecane
    0.0,  // m-xylene
    0.0,  // o-xylene
    0.0,  // p-xylene
    0.0,  // xylene (mixture)
    0.1,  // 1,1-dichloroethane
    0.0,  // 1-iodopentene
    0.12,  // 1-pentyne
    0.0,  // 2-chlorobutane
    0.33,  // benzyl alcohol
};

const double Solvents::AbrahamBetas[Solvents::NumSolvents] = {
    0.35,  // water
    0.44,  // acetic acid
    0.49,  // acetone
    0.32,  // acetonitrile
    0.48,  // acetophenone
    0.41,  // aniline
    0.29,  // anisole
    0.39,  // benzaldehyde
    0.14,  // benzene
    0.33,  // benzonitrile
    0.33,  // benzyl chloride
    0.12,  // 1-bromo-2-methylpropane
    0.09,  // bromobenzene
    0.12,  // bromoethane
    0.06,  // bromoform
    0.12,  // 1-bromooctane
    0.12,  // 1-bromopentane
    0.14,  // 2-bromopropane
    0.12,  // 1-bromopropane
    0.45,  // butanal
    0.45,  // butanoic acid
    0.48,  // 1-butanol
    0.56,  // 2-butanol
    0.51,  // butanone
    0.36,  // butanonitrile
    0.45,  // butyl acetate
    0.61,  // butylamine
    0.15,  // n-butylbenzene
    0.16,  // sec-butylbenzene
    0.16,  // tert-butylbenzene
    0.07,  // carbon disulfide
    0.0,  // carbon tetrachloride
    0.07,  // chlorobenzene
    0.12,  // sec-butyl chloride
    0.02,  // chloroform
    0.1,  // 1-chlorohexane
    0.1,  // 1-chloropentane
    0.1,  // 1-chloropropane
    0.07,  // o-chlorotoluene
    0.34,  // m-cresol
    0.3,  // o-cresol
    0.0,  // cyclohexane
    0.56,  // cyclohexanone
    0.0,  // cyclopentane
    0.56,  // cyclopentanol
    0.52,  // cyclopentanone
    0.0,  // cis-decalin
    0.0,  // trans-decalin
    0.0,  // decalin (cis/trans mixture)
    0.0,  // n-decane
    0.48,  // 1-decanol
    0.17,  // 1,2-dibromoethane
    0.1,  // dibromomethane
    0.45,  // dibutyl ether
    0.04,  // o-dichlorobenzene
    0.11,  // 1,2-dichloroethane
    0.05,  // cis-dichloroethylene
    0.05,  // trans-dichloroethylene
    0.05,  // dichloromethane
    0.41,  // diethyl ether
    0.32,  // diethyl sulfide
    0.69,  // diethylamine
    0.23,  // diiodomethane
    0.41,  // diisopropyl ether
    0.28,  // dimethyl disulfide
    0.88,  // dimethyl sulfoxide
    0.78,  // n,n-dimethylacetamide
    0.0,  // cis-1,2-dimethylcyclohexane
    0.74,  // n,n-dimethylformamide
    0.0,  // 2,4-dimethylpentane
    0.63,  // 2,4-dimethylpyridine
    0.63,  // 2,6-dimethylpyridine
    0.64,  // 1,4-dioxane
    0.2,  // diphenyl ether
    0.69,  // dipropylamine
    0.0,  // n-dodecane
    0.78,  // 1,2-ethanediol
    0.24,  // ethanethiol
    0.48,  // ethanol
    0.45,  // ethyl acetate
    0.38,  // ethyl formate
    0.15,  // ethylbenzene
    0.32,  // ethylphenyl ether
    0.1,  // fluorobenzene
    0.1,  // 1-fluorooctane
    0.6,  // formamide
    0.38,  // formic acid
    0.0,  // n-heptane
    0.48,  // 1-heptanol
    0.51,  // 2-heptanone
    0.51,  // 4-heptanone
    0.0,  // n-hexadecane
    0.0,  // n-hexane
    0.45,  // hexanoic acid
    0.48,  // 1-hexanol
    0.51,  // 2-hexanone
    0.07,  // 1-hexene
    0.1,  // 1-hexyne
    0.12,  // iodobenzene
    0.15,  // 1-iodobutane
    0.15,  // iodoethane
    0.15,  // 1-iodohexadecane
    0.13,  // iodomethane
    0.15,  // 1-iodopentane
    0.15,  // 1-iodopropane
    0.16,  // isopropylbenzene
    0.19,  // p-isopropyltoluene
    0.19,  // mesitylene
    0.47,  // methanol
    0.84,  // 2-methoxyethanol
    0.45,  // methyl acetate
    0.46,  // methyl benzoate
    0.45,  // methyl butanoate
    0.38,  // methyl formate
    0.51,  // 4-methyl-2-pentanone
    0.45,  // methyl propanoate
    0.48,  // 2-methyl-1-propanol
    0.6,  // 2-methyl-2-propanol
    0.43,  // n-methylaniline
    0.0,  // methylcyclohexane
    0.55,  // n-methylformamide (e/z mixture)
    0.0,  // 2-methylpentane
    0.58,  // 2-methylpyridine
    0.54,  // 3-methylpyridine
    0.54,  // 4-methylpyridine
    0.28,  // nitrobenzene
    0.33,  // nitroethane
    0.31,  // nitromethane
    0.31,  // 1-nitropropane
    0.33,  // 2-nitropropane
    0.27,  // o-nitrotoluene
    0.0,  // n-nonane
    0.48,  // 1-nonanol
    0.51,  // 5-nonanone
    0.0,  // n-octane
    0.48,  // 1-octanol
    0.51,  // 2-octanone
    0.0,  // n-pentadecane
    0.45,  // pentanal
    0.0,  // n-pentane
    0.45,  // pentanoic acid
    0.48,  // 1-pentanol
    0.51,  // 2-pentanone
    0.51,  // 3-pentanone
    0.07,  // 1-pentene
    0.07,  // e-2-pentene
    0.45,  // pentyl acetate
    0.61,  // pentylamine
    0.0,  // perfluorobenzene
    0.56,  // phenylmethanol
    0.45,  // propanal
    0.45,  // propanoic acid
    0.48,  // 1-propanol
    0.56,  // 2-propanol
    0.36,  // propanonitrile
    0.48,  // 2-propen-1-ol
    0.45,  // propyl acetate
    0.61,  // propylamine
    0.52,  // pyridine
    0.0,  // tetrachloroethene
    0.48,  // tetrahydrofuran
    0.88,  // tetrahydrothiophene-s,s-dioxide
    0.19,  // tetralin
    0.15,  // thiophene
    0.16,  // thiophenol
    0.14,  // toluene
    1.21,  // tributyl phosphate
    0.09,  // 1,1,1-trichloroethane
    0.13,  // 1,1,2-trichloroethane
    0.03,  // trichloroethene
    0.79,  // triethylamine
    0.25,  // 2,2,2-trifluoroethanol
    0.19,  // 1,2,4-trimethylbenzene
    0.0,  // 2,2,4-trimethylpentane
    0.0,  // n-undecane
    0.16,  // m-xylene
    0.16,  // o-xylene
    0.16,  // p-xylene
    0.16,  // xylene (mixture)
    0.11,  // 1,1-dichloroethane
    0.15,  // 1-iodopentene
    0.12,  // 1-pentyne
    0.12,  // 2-chlorobutane
    0.56,  // benzyl alcohol
};

const double Solvents::Abomaticities[Solvents::NumSolvents] = {
    0.0,  // water
    0.0,  // acetic acid
    0.0,  // acetone
    0.0,  // acetonitrile
    0.667,  // acetophenone
    0.857,  // aniline
    0.75,  // anisole
    0.857,  // benzaldehyde
    1.0,  // benzene
    0.75,  // benzonitrile
    0.75,  // benzyl chloride
    0.0,  // 1-bromo-2-methylpropane
    0.857,  // bromobenzene
    0.0,  // bromoethane
    0.0,  // bromoform
    0.0,  // 1-bromooctane
    0.0,  // 1-bromopentane
    0.0,  // 2-bromopropane
    0.0,  // 1-bromopropane
    0.0,  // butanal
    0.0,  // butanoic acid
    0.0,  // 1-butanol
    0.0,  // 2-butanol
    0.0,  // butanone
    0.0,  // butanonitrile
    0.0,  // butyl acetate
    0.0,  // butylamine
    0.6,  // n-butylbenzene
    0.6,  // sec-butylbenzene
    0.6,  // tert-butylbenzene
    0.0,  // carbon disulfide
    0.0,  // carbon tetrachloride
    0.857,  // chlorobenzene
    0.0,  // sec-butyl chloride
    0.0,  // chloroform
    0.0,  // 1-chlorohexane
    0.0,  // 1-chloropentane
    0.0,  // 1-chloropropane
    0.75,  // o-chlorotoluene
    0.75,  // m-cresol
    0.75,  // o-cresol
    0.0,  // cyclohexane
    0.0,  // cyclohexanone
    0.0,  // cyclopentane
    0.0,  // cyclopentanol
    0.0,  // cyclopentanone
    0.0,  // cis-decalin
    0.0,  // trans-decalin
    0.0,  // decalin (cis/trans mixture)
    0.0,  // n-decane
    0.0,  // 1-decanol
    0.0,  // 1,2-dibromoethane
    0.0,  // dibromomethane
    0.0,  // dibutyl ether
    0.75,  // o-dichlorobenzene
    0.0,  // 1,2-dichloroethane
    0.0,  // cis-dichloroethylene
    0.0,  // trans-dichloroethylene
    0.0,  // dichloromethane
    0.0,  // diethyl ether
    0.0,  // diethyl sulfide
    0.0,  // diethylamine
    0.0,  // diiodomethane
    0.0,  // diisopropyl ether
    0.0,  // dimethyl disulfide
    0.0,  // dimethyl sulfoxide
    0.0,  // n,n-dimethylacetamide
    0.0,  // cis-1,2-dimethylcyclohexane
    0.0,  // n,n-dimethylformamide
    0.0,  // 2,4-dimethylpentane
    0.625,  // 2,4-dimethylpyridine
    0.625,  // 2,6-dimethylpyridine
    0.0,  // 1,4-dioxane
    0.923,  // diphenyl ether
    0.0,  // dipropylamine
    0.0,  // n-dodecane
    0.0,  // 1,2-ethanediol
    0.0,  // ethanethiol
    0.0,  // ethanol
    0.0,  // ethyl acetate
    0.0,  // ethyl formate
    0.75,  // ethylbenzene
    0.667,  // ethylphenyl ether
    0.857,  // fluorobenzene
    0.0,  // 1-fluorooctane
    0.0,  // formamide
    0.0,  // formic acid
    0.0,  // n-heptane
    0.0,  // 1-heptanol
    0.0,  // 2-heptanone
    0.0,  // 4-heptanone
    0.0,  // n-hexadecane
    0.0,  // n-hexane
    0.0,  // hexanoic acid
    0.0,  // 1-hexanol
    0.0,  // 2-hexanone
    0.0,  // 1-hexene
    0.0,  // 1-hexyne
    0.857,  // iodobenzene
    0.0,  // 1-iodobutane
    0.0,  // iodoethane
    0.0,  // 1-iodohexadecane
    0.0,  // iodomethane
    0.0,  // 1-iodopentane
    0.0,  // 1-iodopropane
    0.667,  // isopropylbenzene
    0.6,  // p-isopropyltoluene
    0.667,  // mesitylene
    0.0,  // methanol
    0.0,  // 2-methoxyethanol
    0.0,  // methyl acetate
    0.6,  // methyl benzoate
    0.0,  // methyl butanoate
    0.0,  // methyl formate
    0.0,  // 4-methyl-2-pentanone
    0.0,  // methyl propanoate
    0.0,  // 2-methyl-1-propanol
    0.0,  // 2-methyl-2-propanol
    0.75,  // n-methylaniline
    0.0,  // methylcyclohexane
    0.0,  // n-methylformamide (e/z mixture)
    0.0,  // 2-methylpentane
    0.714,  // 2-methylpyridine
    0.714,  // 3-methylpyridine
    0.714,  // 4-methylpyridine
    0.667,  // nitrobenzene
    0.0,  // nitroethane
    0.0,  // nitromethane
    0.0,  // 1-nitropropane
    0.0,  // 2-nitropropane
    0.6,  // o-nitrotoluene
    0.0,  // n-nonane
    0.0,  // 1-nonanol
    0.0,  // 5-nonanone
    0.0,  // n-octane
    0.0,  // 1-octanol
    0.0,  // 2-octanone
    0.0,  // n-pentadecane
    0.0,  // pentanal
    0.0,  // n-pentane
    0.0,  // pentanoic acid
    0.0,  // 1-pentanol
    0.0,  // 2-pentanone
    0.0,  // 3-pentanone
    0.0,  // 1-pentene
    0.0,  // e-2-pentene
    0.0,  // pentyl acetate
    0.0,  // pentylamine
    0.5,  // perfluorobenzene
    0.75,  // phenylmethanol
    0.0,  // propanal
    0.0,  // propanoic acid
    0.0,  // 1-propanol
    0.0,  // 2-propanol
    0.0,  // propanonitrile
    0.0,  // 2-propen-1-ol
    0.0,  // propyl acetate
    0.0,  // propylamine
    0.833,  // pyridine
    0.0,  // tetrachloroethene
    0.0,  // tetrahydrofuran
    0.0,  // tetrahydrothiophene-s,s-dioxide
    0.6,  // tetralin
    0.8,  // thiophene
    0.857,  // thiophenol
    0.857,  // toluene
    0.0,  // tributyl phosphate
    0.0,  // 1,1,1-trichloroethane
    0.0,  // 1,1,2-trichloroethane
    0.0,  // trichloroethene
    0.0,  // triethylamine
    0.0,  // 2,2,2-trifluoroethanol
    0.667,  // 1,2,4-trimethylbenzene
    0.0,  // 2,2,4-trimethylpentane
    0.0,  // n-undecane
    0.75,  // m-xylene
    0.75,  // o-xylene
    0.75,  // p-xylene
    0.75,  // xylene (mixture)
    0.0,  // 1,1-dichloroethane
    0.0,  // 1-iodopentene
    0.0,  // 1-pentyne
    0.0,  // 2-chlorobutane
    0.75,  // benzyl alcohol
};

const double Solvents::Halogenicities[Solvents::NumSolvents] = {
    0.0,  // water
    0.0,  // acetic acid
    0.0,  // acetone
    0.0,  // acetonitrile
    0.0,  // acetophenone
    0.0,  // aniline
    0.0,  // anisole
    0.0,  // benzaldehyde
    0.0,  // benzene
    0.0,  // benzonitrile
    0.125,  // benzyl chloride
    0.2,  // 1-bromo-2-methylpropane
    0.143,  // bromobenzene
    0.333,  // bromoethane
    0.75,  // bromoform
    0.111,  // 1-bromooctane
    0.167,  // 1-bromopentane
    0.25,  // 2-bromopropane
    0.25,  // 1-bromopropane
    0.0,  // butanal
    0.0,  // butanoic acid
    0.0,  // 1-butanol
    0.0,  // 2-butanol
    0.0,  // butanone
    0.0,  // butanonitrile
    0.0,  // butyl acetate
    0.0,  // butylamine
    0.0,  // n-butylbenzene
    0.0,  // sec-butylbenzene
    0.0,  // tert-butylbenzene
    0.0,  // carbon disulfide
    0.8,  // carbon tetrachloride
    0.143,  // chlorobenzene
    0.2,  // sec-butyl chloride
    0.75,  // chloroform
    0.143,  // 1-chlorohexane
    0.167,  // 1-chloropentane
    0.25,  // 1-chloropropane
    0.125,  // o-chlorotoluene
    0.0,  // m-cresol
    0.0,  // o-cresol
    0.0,  // cyclohexane
    0.0,  // cyclohexanone
    0.0,  // cyclopentane
    0.0,  // cyclopentanol
    0.0,  // cyclopentanone
    0.0,  // cis-decalin
    0.0,  // trans-decalin
    0.0,  // decalin (cis/trans mixture)
    0.0,  // n-decane
    0.0,  // 1-decanol
    0.5,  // 1,2-dibromoethane
    0.667,  // dibromomethane
    0.0,  // dibutyl ether
    0.25,  // o-dichlorobenzene
    0.5,  // 1,2-dichloroethane
    0.5,  // cis-dichloroethylene
    0.5,  // trans-dichloroethylene
    0.667,  // dichloromethane
    0.0,  // diethyl ether
    0.0,  // diethyl sulfide
    0.0,  // diethylamine
    0.0,  // diiodomethane
    0.0,  // diisopropyl ether
    0.0,  // dimethyl disulfide
    0.0,  // dimethyl sulfoxide
    0.0,  // n,n-dimethylacetamide
    0.0,  // cis-1,2-dimethylcyclohexane
    0.0,  // n,n-dimethylformamide
    0.0,  // 2,4-dimethylpentane
    0.0,  // 2,4-dimethylpyridine
    0.0,  // 2,6-dimethylpyridine
    0.0,  // 1,4-dioxane
    0.0,  // diphenyl ether
    0.0,  // dipropylamine
    0.0,  // n-dodecane
    0.0,  // 1,2-ethanediol
    0.0,  // ethanethiol
    0.0,  // ethanol
    0.0,  // ethyl acetate
    0.0,  // ethyl formate
    0.0,  // ethylbenzene
    0.0,  // ethylphenyl ether
    0.143,  // fluorobenzene
    0.111,  // 1-fluorooctane
    0.0,  // formamide
    0.0,  // formic acid
    0.0,  // n-heptane
    0.0,  // 1-heptanol
    0.0,  // 2-heptanone
    0.0,  // 4-heptanone
    0.0,  // n-hexadecane
    0.0,  // n-hexane
    0.0,  // hexanoic acid
    0.0,  // 1-hexanol
    0.0,  // 2-hexanone
    0.0,  // 1-hexene
    0.0,  // 1-hexyne
    0.0,  // iodobenzene
    0.0,  // 1-iodobutane
    0.0,  // iodoethane
    0.0,  // 1-iodohexadecane
    0.0,  // iodomethane
    0.0,  // 1-iodopentane
    0.0,  // 1-iodopropane
    0.0,  // isopropylbenzene
    0.0,  // p-isopropyltoluene
    0.0,  // mesitylene
    0.0,  // methanol
    0.0,  // 2-methoxyethanol
    0.0,  // methyl acetate
    0.0,  // methyl benzoate
    0.0,  // methyl butanoate
    0.0,  // methyl formate
    0.0,  // 4-methyl-2-pentanone
    0.0,  // methyl propanoate
    0.0,  // 2-methyl-1-propanol
    0.0,  // 2-methyl-2-propanol
    0.0,  // n-methylaniline
    0.0,  // methylcyclohexane
    0.0,  // n-methylformamide (e/z mixture)
    0.0,  // 2-methylpentane
    0.0,  // 2-methylpyridine
    0.0,  // 3-methylpyridine
    0.0,  // 4-methylpyridine
    0.0,  // nitrobenzene
    0.0,  // nitroethane
    0.0,  // nitromethane
    0.0,  // 1-nitropropane
    0.0,  // 2-nitropropane
    0.0,  // o-nitrotoluene
    0.0,  // n-nonane
    0.0,  // 1-nonanol
    0.0,  // 5-nonanone
    0.0,  // n-octane
    0.0,  // 1-octanol
    0.0,  // 2-octanone
    0.0,  // n-pentadecane
    0.0,  // pentanal
    0.0,  // n-pentane
    0.0,  // pentanoic acid
    0.0,  // 1-pentanol
    0.0,  // 2-pentanone
    0.0,  // 3-pentanone
    0.0,  // 1-pentene
    0.0,  // e-2-pentene
    0.0,  // pentyl acetate
    0.0,  // pentylamine
    0.5,  // perfluorobenzene
    0.0,  // phenylmethanol
    0.0,  // propanal
    0.0,  // propanoic acid
    0.0,  // 1-propanol
    0.0,  // 2-propanol
    0.0,  // propanonitrile
    0.0,  // 2-propen-1-ol
    0.0,  // propyl acetate
    0.0,  // propylamine
    0.0,  // pyridine
    0.667,  // tetrachloroethene
    0.0,  // tetrahydrofuran
    0.0,  // tetrahydrothiophene-s,s-dioxide
    0.0,  // tetralin
    0.0,  // thiophene
    0.0,  // thiophenol
    0.0,  // toluene
    0.0,  // tributyl phosphate
    0.6,  // 1,1,1-trichloroethane
    0.6,  // 1,1,2-trichloroethane
    0.6,  // trichloroethene
    0.0,  // triethylamine
    0.5,  // 2,2,2-trifluoroethanol
    0.0,  // 1,2,4-trimethylbenzene
    0.0,  // 2,2,4-trimethylpentane
    0.0,  // n-undecane
    0.0,  // m-xylene
    0.0,  // o-xylene
    0.0,  // p-xylene
    0.0,  // xylene (mixture)
    0.5,  // 1,1-dichloroethane
    0.0,  // 1-iodopentene
    0.0,  // 1-pentyne
    0.2,  // 2-chlorobutane
    0.0,  // benzyl alcohol
};

const double Solvents::MacroSurfaceTensions[Solvents::NumSolvents] = {
    0.0,  // water
    39.01,  // acetic acid
    33.77,  // acetone
    41.25,  // acetonitrile
    56.19,  // acetophenone
    60.62,  // aniline
    50.52,  // anisole
    54.69,  // benzaldehyde
    40.62,  // benzene
    55.83,  // benzonitrile
    53.04,  // benzyl chloride
    34.69,  // 1-bromo-2-methylpropane
    50.72,  // bromobenzene
    34.0,  // bromoethane
    64.58,  // bromoform
    41.28,  // 1-bromooctane
    38.7,  // 1-bromopentane
    33.46,  // 2-bromopropane
    36.36,  // 1-bromopropane
    35.06,  // butanal
    37.49,  // butanoic acid
    35.88,  // 1-butanol
    32.44,  // 2-butanol
    34.5,  // butanone
    38.75,  // butanonitrile
    35.81,  // butyl acetate
    33.74,  // butylamine
    41.33,  // n-butylbenzene
    40.35,  // sec-butylbenzene
    39.78,  // tert-butylbenzene
    45.45,  // carbon disulfide
    38.04,  // carbon tetrachloride
    47.48,  // chlorobenzene
    31.1,  // sec-butyl chloride
    38.39,  // chloroform
    37.03,  // 1-chlorohexane
    35.12,  // 1-chloropentane
    30.66,  // 1-chloropropane
    47.43,  // o-chlorotoluene
    51.37,  // m-cresol
    53.11,  // o-cresol
    35.48,  // cyclohexane
    49.76,  // cyclohexanone
    31.49,  // cyclopentane
    46.8,  // cyclopentanol
    47.21,  // cyclopentanone
    45.45,  // cis-decalin
    42.19,  // trans-decalin
    43.82,  // decalin (cis/trans mixture)
    33.64,  // n-decane
    41.04,  // 1-decanol
    56.93,  // 1,2-dibromoethane
    56.21,  // dibromomethane
    35.98,  // dibutyl ether
    52.72,  // o-dichlorobenzene
    45.86,  // 1,2-dichloroethane
    39.8,  // cis-dichloroethylene
    37.13,  // trans-dichloroethylene
    39.15,  // dichloromethane
    23.96,  // diethyl ether
    35.36,  // diethyl sulfide
    28.57,  // diethylamine
    95.25,  // diiodomethane
    24.86,  // diisopropyl ether
    48.06,  // dimethyl disulfide
    61.78,  // dimethyl sulfoxide
    47.62,  // n,n-dimethylacetamide
    36.28,  // cis-1,2-dimethylcyclohexane
    49.56,  // n,n-dimethylformamide
    25.42,  // 2,4-dimethylpentane
    46.86,  // 2,4-dimethylpyridine
    44.64,  // 2,6-dimethylpyridine
    47.14,  // 1,4-dioxane
    38.5,  // diphenyl ether
    32.11,  // dipropylamine
    35.85,  // n-dodecane
    69.07,  // 1,2-ethanediol
    33.22,  // ethanethiol
    31.62,  // ethanol
    33.67,  // ethyl acetate
    33.36,  // ethyl formate
    41.38,  // ethylbenzene
    46.65,  // ethylphenyl ether
    38.37,  // fluorobenzene
    33.92,  // 1-fluorooctane
    82.08,  // formamide
    53.44,  // formic acid
    28.28,  // n-heptane
    38.5,  // 1-heptanol
    37.6,  // 2-heptanone
    35.98,  // 4-heptanone
    38.93,  // n-hexadecane
    25.75,  // n-hexane
    39.65,  // hexanoic acid
    37.15,  // 1-hexanol
    36.63,  // 2-hexanone
    25.76,  // 1-hexene
    28.79,  // 1-hexyne
    55.72,  // iodobenzene
    40.65,  // 1-iodobutane
    40.96,  // iodoethane
    46.48,  // 1-iodohexadecane
    43.67,  // iodomethane
    41.56,  // 1-iodopentane
    41.45,  // 1-iodopropane
    39.85,  // isopropylbenzene
    38.34,  // p-isopropyltoluene
    39.65,  // mesitylene
    31.77,  // methanol
    44.39,  // 2-methoxyethanol
    35.59,  // methyl acetate
    53.5,  // methyl benzoate
    35.44,  // methyl butanoate
    35.06,  // methyl formate
    33.83,  // 4-methyl-2-pentanone
    35.18,  // methyl propanoate
    32.38,  // 2-methyl-1-propanol
    28.73,  // 2-methyl-2-propanol
    53.11,  // n-methylaniline
    33.52,  // methylcyclohexane
    55.44,  // n-methylformamide (e/z mixture)
    24.3,  // 2-methylpentane
    47.5,  // 2-methylpyridine
    49.61,  // 3-methylpyridine
    50.17,  // 4-methylpyridine
    57.54,  // nitrobenzene
    46.25,  // nitroethane
    52.58,  // nitromethane
    43.32,  // 1-nitropropane
    42.16,  // 2-nitropropane
    59.12,  // o-nitrotoluene
    32.21,  // n-nonane
    40.14,  // 1-nonanol
    37.83,  // 5-nonanone
    30.43,  // n-octane
    39.01,  // 1-octanol
    37.29,  // 2-octanone
    38.34,  // n-pentadecane
    36.62,  // pentanal
    22.3,  // n-pentane
    38.4,  // pentanoic acid
    36.5,  // 1-pentanol
    33.46,  // 2-pentanone
    35.61,  // 3-pentanone
    22.24,  // 1-pentene
    23.62,  // e-2-pentene
    36.23,  // pentyl acetate
    35.54,  // pentylamine
    31.74,  // perfluorobenzene
    52.96,  // phenylmethanol
    32.48,  // propanal
    37.71,  // propanoic acid
    33.57,  // 1-propanol
    30.13,  // 2-propanol
    38.5,  // propanonitrile
    36.39,  // 2-propen-1-ol
    34.26,  // propyl acetate
    31.31,  // propylamine
    52.62,  // pyridine
    45.19,  // tetrachloroethene
    39.44,  // tetrahydrofuran
    87.49,  // tetrahydrothiophene-s,s-dioxide
    47.74,  // tetralin
    44.16,  // thiophene
    55.24,  // thiophenol
    40.2,  // toluene
    27.55,  // tributyl phosphate
    36.24,  // 1,1,1-trichloroethane
    48.97,  // 1,1,2-trichloroethane
    41.45,  // trichloroethene
    29.1,  // triethylamine
    42.02,  // 2,2,2-trifluoroethanol
    42.03,  // 1,2,4-trimethylbenzene
    26.38,  // 2,2,4-trimethylpentane
    34.85,  // n-undecane
    40.98,  // m-xylene
    42.83,  // o-xylene
    40.32,  // p-xylene
    41.38,  // xylene (mixture)
    45.9,  // 1,1-dichloroethane
    41.6,  // 1-iodopentene
    27.0,  // 1-pentyne
    31.0,  // 2-chlorobutane
    50.1,  // benzyl alcohol
};

}  // namespace vexalo
