// SPDX-License-Identifier: GPL-2.0-or-later
// How many processors a machine may have, for every backend: the reports
// walk each processor of the count, and a count far beyond any machine
// would only make them print for hours. A machine image's count and the
// online list of a Linux machine (or of a test's tree) are held to it.
#pragma once

namespace platform {

inline constexpr long max_processors = 65536;

}  // namespace platform
