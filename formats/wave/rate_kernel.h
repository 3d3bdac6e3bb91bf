#pragma once

// The low-pass kernel of the sample-rate conversion: a sinc windowed by a
// Kaiser window, computed with nothing but the four operations and a square
// root, so that every host gets the same values to the last bit (C
// libraries' sin and Bessel functions differ in their last bits).

namespace wave {

// Zero crossings on each side of the kernel's centre, and table points per
// crossing.
constexpr int KernelCrossings = 120;
constexpr int KernelSteps = 1024;

// The Kaiser window's shape. With 120 crossings a side the transition band
// is about 9 % of the cut-off, and the stop band lies some 160 dB down, far
// below what 16 bits show.
constexpr double KaiserBeta = 18.3;

// sin(pi x), for any finite x.
double SinPi(double x);

// The modified Bessel function of the first kind, order 0, for 0 <= x <= 20.
double BesselI0(double x);

// The kernel at u zero crossings from its centre: sinc(u) times the window,
// 0 from KernelCrossings on; linear between the table's points.
double KernelAt(double u);

} // namespace wave
