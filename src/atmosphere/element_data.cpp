/*
 * Fills the caller's Elem2 table with atomic weights, ionisation potentials and reference
 * abundances. Elements that have a row in the constant list get its figures, and the others get a
 * filler of 1.0. The figures are single precision and separate from the element(z) data that
 * Abundances reads, so a change in one does not reach the other.
 */
#include "atmosphere/element_data.h"

namespace lte {

namespace {

// Each row carries its own atomic number because the list has gaps, so a row's position says
// nothing about its element.
struct ElementRow {
  int z;
  float amass;  // amu
  float chi1;   // eV
  float chi2;   // eV
  float abund;  // log10 N/N(H) + 12
};

// Atomic weights, first and second ionisation potentials and reference
// abundances of the elements whose lines the program synthesises.
constexpr ElementRow kElements[] = {
    {6, 12.01f, 11.27f, 24.38f, 8.69f},   {7, 14.01f, 14.53f, 29.6f, 7.99f},
    {8, 16.0f, 13.62f, 35.12f, 8.91f},    {11, 22.99f, 5.14f, 47.29f, 6.33f},
    {12, 24.31f, 7.64f, 15.04f, 7.58f},   {13, 26.98f, 5.99f, 18.83f, 6.47f},
    {14, 28.09f, 8.15f, 16.35f, 7.55f},   {16, 32.06f, 10.36f, 23.4f, 7.21f},
    {17, 35.45f, 12.97f, 23.8f, 5.5f},    {20, 40.08f, 6.11f, 11.87f, 6.36f},
    {21, 44.96f, 6.54f, 12.8f, 3.1f},     {22, 47.88f, 6.82f, 13.56f, 5.02f},
    {23, 50.94f, 6.74f, 14.65f, 4.0f},    {24, 52.0f, 6.77f, 16.49f, 5.67f},
    {25, 54.94f, 7.43f, 15.64f, 5.45f},   {26, 55.85f, 7.87f, 16.18f, 7.67f},
    {27, 58.93f, 7.86f, 17.05f, 4.92f},   {28, 58.69f, 7.64f, 18.15f, 6.25f},
    {29, 63.54f, 7.73f, 20.29f, 4.21f},   {30, 65.38f, 9.39f, 17.96f, 4.6f},
    {38, 87.62f, 5.7f, 11.03f, 2.97f},    {39, 88.91f, 6.38f, 12.23f, 2.24f},
    {40, 91.22f, 6.84f, 13.13f, 2.56f},   {46, 106.42f, 8.33f, 19.42f, 1.69f},
    {56, 137.33f, 5.21f, 10.0f, 2.13f},   {57, 138.91f, 5.61f, 10.85f, 1.22f},
    {58, 140.12f, 5.5f, 10.55f, 1.55f},   {59, 140.91f, 5.42f, 10.73f, 0.71f},
    {60, 144.24f, 5.49f, 10.55f, 1.34f},  {62, 150.36f, 5.63f, 11.2f, 0.8f},
    {63, 151.96f, 5.68f, 11.25f, 0.51f},  {64, 157.25f, 6.16f, 12.0f, 1.12f},
    {65, 158.93f, 5.98f, 11.52f, 0.2f},   {66, 162.5f, 5.93f, 11.67f, 1.1f},
    {68, 167.26f, 6.1f, 11.93f, 0.93f},   {69, 168.93f, 6.18f, 12.05f, 0.0f},
    {70, 173.04f, 6.25f, 12.17f, 1.08f},  {71, 174.97f, 6.15f, 13.9f, 0.76f},
    {80, 200.59f, 10.44f, 18.76f, 1.27f},
};

// Adding or removing a row means changing this count. It does not catch a repeated z, for which
// the later row would win.
static_assert(sizeof(kElements) / sizeof(kElements[0]) == 39);

}  // namespace

void fill_element_table(Elem2& elem2) {
  // The filler must be written first, since this loop covers the whole table and would otherwise
  // wipe out the rows. Z = 2, for example, has no row and keeps 1.0 in all four fields, which is
  // no measured value.
  for (int z = 1; z <= kElementTableSize; ++z) {
    elem2.amass(z) = 1.0f;
    elem2.chi1(z) = 1.0f;
    elem2.chi2(z) = 1.0f;
    elem2.abund(z) = 1.0f;
  }
  for (const ElementRow& row : kElements) {
    elem2.amass(row.z) = row.amass;
    elem2.chi1(row.z) = row.chi1;
    elem2.chi2(row.z) = row.chi2;
    elem2.abund(row.z) = row.abund;
  }
}

}  // namespace lte
