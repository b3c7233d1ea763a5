// The records of the HDLC checkpoint file "rv_hdlc.chk": the control record of the hybrid
// delocalised internal coordinates and every residue with its Cartesians, primitive lists,
// constraints, torsion biases and three matrices, written to and read from the checkpoint
// channel. The reader never builds residues: it checks the stored residues against the ones
// the run has built and overwrites their contents.
#pragma once

#include "optimiser/rv_hdlc_hdlclib_d.h"
#include "optimiser/rv_hdlc_matrixlib_d.h"

namespace rivevu {

// Writes the control record and the residues to the file open on the channel (a failed write
// is reported when the checkpoint's files are committed).
void hdlc_wr_hdlc(const hdlc_ctrl& s_hdlc);
// Reads them back into the built residues; `tok` true only when the file was read and accepted
// up to its end, or records that no residues were built. The caller closes the file.
void hdlc_rd_hdlc(hdlc_ctrl& s_hdlc, bool& tok);
// The three records of one matrix (sizes, tag, data); a stored shape other than the matrix's
// replaces its storage.
void hdlc_wr_matrix(const matrix& a);
void hdlc_rd_matrix(matrix& a, bool& failed);

}  // namespace rivevu
