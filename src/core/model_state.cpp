/*
 * Sizes the run's arrays by replacing them, so a repeated call discards the old values; each
 * setter also records its count and leaves the blocks of the other indices alone.
 */
#include "core/model_state.h"

#include <initializer_list>

namespace lte {

namespace {
template <class T>
void fresh(std::initializer_list<Vec1<T>*> columns, int n) {
  for (Vec1<T>* c : columns) {
    *c = Vec1<T>(n);
  }
}
}  // namespace

ModelState::ModelState() {
  fresh<double>({&elem2.amass, &elem2.chi1, &elem2.chi2, &elem2.abund}, kElementTableSize);
}

void ModelState::set_depths(int ndepth) {
  nnn1.ndepth = ndepth;
  fresh<double>({&model.ne, &model.temp, &model.pe, &model.vturb, &opac.tau5, &opac.rho,
                 &popul.hplus, &popul.cpop, &popul.alpop, &popul.napop, &popul.hnuc, &popul.h2pop},
                ndepth);
  // Resizing alone would keep old columns; starting from an empty matrix makes all 5 x ndepth
  // values zero.
  popul.hpop = Mat1<double, 5>();
  popul.hpop.resize(ndepth);
}

void ModelState::set_lines(int nline) {
  nnn1.nline = nline;
  fresh<double>(
      {&lin1.elcode, &lin1.wline, &lin1.gf, &lin1.elow, &lin1.grad, &lin1.gstark, &lin1.gvdw},
      nline);
  lin2.idamp = Vec1<int>(nline);
}

void ModelState::set_points(int nwave) {
  nnn1.nwave = nwave;
  flxx.fspec = WaveVec(nwave);
}

}  // namespace lte
