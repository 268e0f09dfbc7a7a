// Fixed-format records. The expected strings and values were produced by
// gfortran's runtime for the same formats and values; they are written out
// here so that the tests need no Fortran compiler.
#include "fixedformat/fixed_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace lte::ff {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// ---------------------------------------------------------------- single items

TEST(FixedFormatWrite, IntegerItems) {
  struct Case {
    long long value;
    int width;
    const char* expected;
  } const cases[] = {
      {1, 4, "   1"},       {-999, 4, "-999"}, {-1000, 4, "****"},
      {12345, 4, "****"},  // too wide: all asterisks
      {123456, 5, "*****"}, {0, 1, "0"},       {2147483647, 10, "2147483647"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(edit_i(c.value, c.width), c.expected) << c.value << " in I" << c.width;
}

TEST(FixedFormatWrite, FixedPointItems) {
  struct Case {
    double value;
    int width, decimals, scale;
    const char* expected;
  } const cases[] = {
      // Exact ties round to even; other values by their exact binary value
      // (2.675 is stored just below the tie, 1.00005 and 99.995 just above).
      {0.125, 5, 2, 0, " 0.12"},
      {0.375, 5, 2, 0, " 0.38"},
      {2.5, 3, 0, 0, " 2."},
      {3.5, 3, 0, 0, " 4."},
      {-2.5, 3, 0, 0, "-2."},
      {0.5, 3, 0, 0, " 0."},
      {2.675, 10, 2, 0, "      2.67"},
      {1.00005, 10, 4, 0, "    1.0001"},
      {99.995, 6, 2, 0, "100.00"},
      // Negative values keep their sign when they round to zero.
      {-0.001, 5, 2, 0, "-0.00"},
      {-0.0, 5, 2, 0, "-0.00"},
      {-0.4, 5, 0, 0, "  -0."},
      {0.0, 10, 2, 0, "      0.00"},
      // The zero before the point goes first when space is short, but "0."
      // cannot lose it.
      {0.5, 4, 2, 0, "0.50"},
      {0.5, 3, 2, 0, ".50"},
      {-0.5, 4, 2, 0, "-.50"},
      {-0.001, 4, 2, 0, "-.00"},
      {-0.5, 3, 2, 0, "***"},
      {0.0, 2, 0, 0, "0."},
      {0.0, 1, 0, 0, "*"},
      {-0.4, 2, 0, 0, "**"},
      // Overflow, also when rounding adds a digit.
      {1e10, 10, 2, 0, "**********"},
      {999.995, 6, 2, 0, "******"},
      {-9.96, 4, 1, 0, "****"},
      {-9.96, 5, 1, 0, "-10.0"},
      {12345.678, 8, 2, 0, "12345.68"},
      // Large values print every digit of the binary value.
      {1e30, 40, 2, 0, "      1000000000000000019884624838656.00"},
      // kP multiplies by 10^k, rounding coarser than units when k < -d.
      {1.2345, 10, 2, 1, "     12.34"},
      {1.2345, 10, 2, -1, "      0.12"},
      {1.23456, 10, 2, 3, "   1234.56"},
      {1234.5, 10, 2, -3, "      1.23"},
      {1225.0, 10, 2, -3, "      1.22"},
      {1225.5, 10, 2, -3, "      1.23"},
      // Infinity and NaN.
      {kInf, 10, 3, 0, "  Infinity"},
      {-kInf, 10, 3, 0, " -Infinity"},
      {kInf, 3, 3, 0, "Inf"},
      {-kInf, 4, 3, 0, "-Inf"},
      {kInf, 2, 1, 0, "**"},
      {std::nan(""), 10, 3, 0, "       NaN"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(edit_f(c.value, c.width, c.decimals, c.scale), c.expected)
        << c.value << " in " << c.scale << "PF" << c.width << "." << c.decimals;
}

// Every F field rounds the exact binary value to nearest, ties to even, as
// the C library's printf does: values of every size from 1e-25 up to and
// beyond 2^64 units of the last place, exact ties, and every number of
// decimals up to 25.
TEST(FixedFormatWrite, FixedPointItemsRoundAsPrintf) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  auto check = [](double value, int decimals) {
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    // Without decimals Fortran still writes the point.
    const std::string expected = std::string(buf) + (decimals == 0 ? "." : "");
    const int width = static_cast<int>(expected.size()) + 2;
    EXPECT_EQ(edit_f(value, width, decimals), std::string(2, ' ') + expected)
        << value << " in F" << width << "." << decimals;
  };
  for (int n = 0; n < 100000; ++n) {
    const double magnitude = std::pow(10.0, -25.0 + 50.0 * unit(rng));
    const double value = (rng() % 2 ? -1.0 : 1.0) * magnitude * (1.0 + unit(rng));
    check(value, static_cast<int>(rng() % 26));
  }
  // Powers of two around 2^64 units of the last place and far beyond, where
  // a scaled product wider than 128 bits could wrap round to a small one
  // (2^115 with 13 decimals is 2^128 5^13).
  for (int e = 50; e <= 140; ++e) {
    for (int decimals : {0, 5, 13, 19, 20}) check(std::ldexp(1.0, e), decimals);
  }
  // Ties: whole numbers and a half, and odd multiples of 2^-k with k places
  // too few to hold them, where only the evenness of the last digit decides.
  for (int n = 0; n < 20000; ++n) {
    const int k = 1 + static_cast<int>(rng() % 30);
    const double odd = static_cast<double>(2 * (rng() % (std::uint64_t{1} << 40)) + 1);
    const double value = std::ldexp(odd, -k);
    for (int decimals = 0; decimals < k && decimals <= 20; ++decimals) check(value, decimals);
  }
}

TEST(FixedFormatWrite, ExponentItems) {
  struct Case {
    double value;
    int width, decimals, scale;
    const char* expected;
  } const cases[] = {
      {-4.0, 12, 4, 1, " -4.0000E+00"},
      {4.0, 10, 4, 1, "4.0000E+00"},
      {4.0, 9, 4, 1, "*********"},
      {-4.0, 10, 4, 1, "**********"},
      {1.0e38f, 12, 1, 1, "     1.0E+38"},
      {1.0e-38f, 12, 1, 1, "     1.0E-38"},
      {0.0, 12, 4, 1, "  0.0000E+00"},
      {-0.0, 12, 4, 1, " -0.0000E+00"},
      {2.25, 12, 1, 1, "     2.2E+00"},  // tie to even
      {2.75, 12, 1, 1, "     2.8E+00"},
      {9.99995, 12, 4, 1, "  1.0000E+01"},  // rounding moves the exponent
      {1.0e-99, 12, 4, 1, "  1.0000E-99"},
      // Three-digit exponents give up the letter E.
      {1e100, 12, 4, 1, "  1.0000+100"},
      {-1e-100, 12, 4, 1, " -1.0000-100"},
      {1e100, 10, 4, 1, "1.0000+100"},
      {9.99995e99, 12, 4, 1, "  1.0000+100"},
      {1.7976931348623157e308, 12, 4, 1, "  1.7977+308"},
      {4.9406564584124654e-324, 12, 4, 1, "  4.9407-324"},
      // Scale 0: 0.dddd, the zero dropped when space is short.
      {-4.0, 12, 4, 0, " -0.4000E+01"},
      {0.0, 12, 4, 0, "  0.0000E+00"},
      {123.456, 10, 4, 0, "0.1235E+03"},
      {123.456, 9, 4, 0, ".1235E+03"},
      {-123.456, 10, 4, 0, "-.1235E+03"},
      {0.5, 6, 1, 0, ".5E+00"},
      {0.5, 5, 1, 0, "*****"},
      {0.99999e99, 12, 4, 0, "  0.1000+100"},
      // Other scale factors.
      {123.456, 12, 4, 2, "  12.346E+01"},
      {123.456, 12, 4, -1, "  0.0123E+04"},
      {1.5, 12, 4, 5, "  15000.E-04"},
      {0.0, 12, 4, 2, "  00.000E+00"},
      {123.456, 12, 0, 1, "      1.E+02"},
      {kInf, 12, 4, 1, "    Infinity"},
      {std::nan(""), 12, 4, 1, "         NaN"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(edit_e(c.value, c.width, c.decimals, c.scale), c.expected)
        << c.value << " in " << c.scale << "PE" << c.width << "." << c.decimals;
}

// ---------------------------------------------------------------- whole formats

TEST(FixedFormatWrite, FormatsGiveWholeRecords) {
  struct Case {
    std::string written;
    const char* expected;
  } const cases[] = {
      {write("(2X,I4,3X,1PE12.4,5X,0PF10.2,5X,1PE12.4,5X,0PF8.2)", {1, -4.0, 4271.0, 11.0877, 1.0}),
       "     1    -4.0000E+00        4271.00       1.1088E+01         1.00\n"},
      {write("(2X,I4,3X,1PE12.4,5X,0PF10.2,5X,1PE12.4,5X,0PF8.2)",
             {12345, 2.5e-5, -0.004, 0.0, 12345.678}),
       "  ****     2.5000E-05          -0.00       0.0000E+00     12345.68\n"},
      {write("( //5X,'NO. OF DEPTH POINTS =',I5/5X,'NO. OF SPECTRAL LINES  =',I5/5X,"
             "'WAVELENGTH ; ',F10.2,' -',F10.2,' (A)')",
             {72, 123456, 4000.0, 4100.125}),
       "\n\n     NO. OF DEPTH POINTS =   72\n     NO. OF SPECTRAL LINES  =*****\n"
       "     WAVELENGTH ;    4000.00 -   4100.12 (A)\n"},
      {write("(a80/a80)", {"first", "second"}),
       "                                                                           first\n"
       "                                                                          second\n"},
      {write("(//10X,'?? DISK(9) DEPTH INDEX TROUBLE !!!'//)", {}),
       "\n\n          ?? DISK(9) DEPTH INDEX TROUBLE !!!\n\n\n"},
      {write("(//20X,'******************************'//                       21X,"
             "'SPECTRUM SYNTHESIS  finished '//20X,                                  "
             "'******************************'/)",
             {}),
       "\n\n                    ******************************\n\n"
       "                     SPECTRUM SYNTHESIS  finished \n\n"
       "                    ******************************\n\n"},
      {write("(2f20.5,i10)", {4861.3, -1.0e-6, -7}),
       "          4861.30000            -0.00000        -7\n"},
      {write("(F10.3,1pe12.3)", {5000.0005, 1.0e-100}), "  5000.001   1.000-100\n"},
      {write("(2f10.3)", {0.0005, -0.0005}), "     0.001    -0.001\n"},
      {write("(' *ERROR* N .GT. NTB, F=',1PE12.1)", {double{1.0e38f}}),
       " *ERROR* N .GT. NTB, F=     1.0E+38\n"},
      {write("(/5X,'<< NEW WAVE LENGTH AREA, START >>  IJ =',I4)", {3}),
       "\n     << NEW WAVE LENGTH AREA, START >>  IJ =   3\n"},
      // Record ends: every slash ends a record, so does the end of the list.
      {write("(/'x')", {}), "\nx\n"},
      {write("('a'/)", {}), "a\n\n"},
      {write("(2/'a')", {}), "\n\na\n"},
      {write("()", {}), "\n"},
      // A: blanks on the left when wider than the text, leftmost characters
      // when narrower, the whole text without a width.
      {write("(a3,a8,a)", {"abcdef", "abcdef", "abcdef"}), "abc  abcdefabcdef\n"},
      // Doubled quotes, double-quoted text, blanks inside items, lower case.
      {write(R"(('it''s',2X,"say ""hi""",1X,'"q"'))", {}), "it's  say \"hi\" \"q\"\n"},
      {write("( i 4 , f 6 . 1 )", {5, 2.25}), "   5   2.2\n"},
      // kP holds for the following items, F included, until the next kP.
      {write("(1P2E12.4)", {1.0, 2.0}), "  1.0000E+00  2.0000E+00\n"},
      {write("(1P,E12.4,F10.2,0PF10.2)", {1.5, 2.5, 2.5}), "  1.5000E+00     25.00      2.50\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.written, c.expected);
}

TEST(FixedFormatWrite, RejectsBadFormatsAndArguments) {
  const std::function<void()> calls[] = {
      [] {
        write("(I4)", {1, 2});
      },                              // a value left over
      [] { write("(I4,I4)", {1}); },  // a value missing
      [] { write("(I4)", {1.0}); },   // I takes an int
      [] { write("(F8.2)", {1}); },   // F takes a double
      [] { write("(A)", {1.0}); },    // A takes text
      [] { write("I4", {1}); },       // no parentheses
      [] {
        write("(I4 I5)", {1, 2});
      },  // comma missing
      [] {
        write("(I4,,I5)", {1, 2});
      },                             // empty item
      [] { write("(I4,)", {1}); },   // trailing comma
      [] { write("(F8)", {1.0}); },  // F needs w.d
      [] { write("(Q5)", {1}); },    // unknown descriptor
      [] { write("(X)", {}); },      // X needs a count
      [] { write("('abc)", {}); },   // unterminated text
      [] {
        write("(2(I4))", {1, 2});
      },                                  // groups are not supported
      [] { write("(E12.0)", {1.0}); },    // scale 0 leaves no digit
      [] { write("(3PE12.1)", {1.0}); },  // scale beyond d+1
  };
  for (std::size_t i = 0; i < std::size(calls); ++i)
    EXPECT_THROW(calls[i](), std::invalid_argument) << "call " << i;
}

// ---------------------------------------------------------------- reading

TEST(FixedFormatRead, RealFields) {
  struct Case {
    const char* field;
    int decimals;
    double expected;
  } const cases[] = {
      {"    -40000", 4, -4.0},  // no point: it goes `decimals` digits from the right
      {"     2601", 2, 26.01},
      {"00012", 2, 0.12},
      {"  6705.100", 3, 6705.1},  // a written point wins over the layout
      {"   5.", 3, 5.0},
      {"-.25", 1, -0.25},
      {"0.1234567890123456789", 2, 0.1234567890123456789},
      {"          ", 4, 0.0},   // all blank
      {"1 5 . 2 5", 2, 15.25},  // blanks are ignored wherever they stand
      {" 1.5e3", 2, 1500.0},
      {"1.5D-3", 2, 0.0015},
      {"1.5E 3", 2, 1500.0},
      {"1.5E+3 5", 2, 1.5e35},
      {"1.5+3", 2, 1500.0},  // a signed exponent may stand without its letter
      {"1.5-3", 2, 0.0015},
      {"15+3", 2, 150.0},  // implied point, then the exponent
      {"15e3", 2, 150.0},
      {".", 2, 0.0},           // a lone point is zero
      {"1.e-310", 2, 1e-310},  // subnormal
      {"1e400", 2, kInf},
      {"-1e400", 2, -kInf},
      {"1e-400", 2, 0.0},
      {" +1.5  ", 2, 1.5},
      {"00000000000000000001.5", 2, 1.5},           // leading zeros are not significant
      {"1234567890123456", 2, 12345678901234.56},   // 16 significant digits
      {"0.0000000000000000000000012", 2, 1.2e-24},  // 25 digits after the point
  };
  for (const Case& c : cases)
    EXPECT_EQ(read_f(c.field, c.decimals), c.expected)
        << '"' << c.field << "\" with d=" << c.decimals;
  // A negative zero keeps its sign, with or without a written point.
  for (const char* zero : {"  -0.00", "-000", "-."}) {
    EXPECT_TRUE(std::signbit(read_f(zero, 2))) << zero;
  }
}

// Every field with a written point reads as the C library's correctly rounded
// conversion of the same text: short fields (most of a line list), long
// ones, exponents near and beyond the range of exact powers of ten.
TEST(FixedFormatRead, RealFieldsRoundAsStrtod) {
  std::mt19937_64 rng(7);
  for (int n = 0; n < 200000; ++n) {
    const int ndigits = 1 + static_cast<int>(rng() % 19);
    std::string text = (rng() % 2) ? "-" : "";
    const int point = static_cast<int>(rng() % (ndigits + 1));
    for (int i = 0; i < ndigits; ++i) {
      if (i == point) text += '.';
      text += static_cast<char>('0' + rng() % 10);
    }
    if (point == ndigits) text += '.';
    if (rng() % 3 == 0) text += "e" + std::to_string(static_cast<int>(rng() % 81) - 40);
    EXPECT_EQ(read_f(text, 2), std::strtod(text.c_str(), nullptr)) << text;
  }
}

TEST(FixedFormatRead, IntegerFields) {
  struct Case {
    const char* field;
    long long expected;
  } const cases[] = {
      {"   ", 0},
      {"  42", 42},
      {" - 1 2", -12},
      {"+7", 7},
      {"00000000000000000000012", 12},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483648LL},
  };
  for (const Case& c : cases) EXPECT_EQ(read_i(c.field), c.expected) << '"' << c.field << '"';
}

TEST(FixedFormatRead, Records) {
  auto i = [](long long v) { return FieldValue{'i', v, 0, ""}; };
  auto f = [](double v) { return FieldValue{'f', 0, v, ""}; };
  auto a = [](std::string v) { return FieldValue{'a', 0, 0, std::move(v)}; };
  struct Case {
    const char* layout;
    std::string record;
    std::vector<FieldValue> expected;
  } const cases[] = {
      {"(i3,f7.2)", "  7  12.50", {i(7), f(12.5)}},
      {"(f9.2,f10.3,2f8.3,3f7.2)",
       "  4861.33     0.000   1.000  -1.500   1.25    2.5  -3.75",
       {f(4861.33), f(0.0), f(1.0), f(-1.5), f(1.25), f(2.5), f(-3.75)}},
      {"(f10.4,f10.1,f10.4,f10.1)",
       "    -40000    4271.0   11.0877    1",
       {f(-4.0), f(4271.0), f(11.0877), f(0.1)}},
      // Short records are padded with blanks: zeros and blank text.
      {"(2f10.2)", "      1.50", {f(1.5), f(0.0)}},
      {"(i3,a10)", "  7abc", {i(7), a("abc       ")}},
      {"(i3)", "", {i(0)}},
      // Text keeps its blanks; columns past the layout are ignored.
      {"(i2,a6)", "12  hi  xyz", {i(12), a("  hi  ")}},
      // A Windows line end is not part of the record.
      {"(i3,a5)", "  7ab\r", {i(7), a("ab   ")}},
      {"(f10.1)", "      12.5\r", {f(12.5)}},
      // nX skips columns, whatever they hold.
      {"(3x,i3)", "abc 42", {i(42)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.layout) + " \"" + c.record + "\"");
    const std::vector<FieldValue> got = read(c.layout, c.record);
    ASSERT_EQ(got.size(), c.expected.size());
    for (std::size_t k = 0; k < got.size(); ++k) {
      EXPECT_EQ(got[k].kind, c.expected[k].kind) << "field " << k;
      EXPECT_EQ(got[k].integer, c.expected[k].integer) << "field " << k;
      EXPECT_EQ(got[k].real, c.expected[k].real) << "field " << k;
      EXPECT_EQ(got[k].text, c.expected[k].text) << "field " << k;
    }
  }
}

TEST(FixedFormatRead, ErrorsNameTheField) {
  struct Case {
    const char* layout;
    const char* record;
    int first_column, last_column;
    const char* expected;
    const char* found;
  } const cases[] = {
      {"(i3,f10.4)", "  1  12.3abc ", 4, 13, "a real number (f10.4)", "  12.3abc "},  // letters
      {"(f5.1)", "1.2.3", 1, 5, "a real number (f5.1)", "1.2.3"},                     // two points
      {"(i2,f4.1)", "12  - ", 3, 6, "a real number (f4.1)", "  - "},                  // lone sign
      {"(f6.2)", "1.5e+ ", 1, 6, "a real number (f6.2)", "1.5e+ "},  // exponent without digits
      {"(f6.2)", "1.5e", 1, 6, "a real number (f6.2)", "1.5e  "},    // the same, record short
      {"(f6.2)", "  e3  ", 1, 6, "a real number (f6.2)", "  e3  "},  // exponent without number
      {"(f6.2)", "1.5e3-", 1, 6, "a real number (f6.2)", "1.5e3-"},
      {"(f4.1)", "1\t2 ", 1, 4, "a real number (f4.1)", "1\t2 "},  // only blanks are ignored
      {"(2x,i3)", "ab1.0", 3, 5, "an integer (i3)", "1.0"},
      {"(i2)", " -", 1, 2, "an integer (i2)", " -"},
      {"(i5,i11)", "    1 2147483648", 6, 16, "an integer from -2147483648 to 2147483647 (i11)",
       " 2147483648"},
      {"(i11)", "-2147483649", 1, 11, "an integer from -2147483648 to 2147483647 (i11)",
       "-2147483649"},
      {"(i20)", "99999999999999999999", 1, 20, "an integer from -2147483648 to 2147483647 (i20)",
       "99999999999999999999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.layout) + " \"" + c.record + "\"");
    try {
      read(c.layout, c.record);
      ADD_FAILURE() << "no error";
    } catch (const FieldError& e) {
      EXPECT_EQ(e.first_column(), c.first_column);
      EXPECT_EQ(e.last_column(), c.last_column);
      EXPECT_EQ(e.expected(), c.expected);
      EXPECT_EQ(e.found(), c.found);
      const std::string message = e.what();
      EXPECT_NE(message.find(std::to_string(c.first_column) + "-" + std::to_string(c.last_column)),
                std::string::npos)
          << message;
    }
  }
}

TEST(FixedFormatRead, RejectsLayoutsThatCannotBeRead) {
  for (const char* layout : {"(f10)", "(a)", "('x')", "(1pe10.2)", "(i3/i3)", "(i3 i3)"})
    EXPECT_THROW(read(layout, "123456"), std::invalid_argument) << layout;
}

}  // namespace
}  // namespace lte::ff
