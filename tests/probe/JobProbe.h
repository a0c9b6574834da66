// What job_probe and the tests that run it share.
#pragma once

// The probe's exit code when it ended its own process at the chosen step.
enum : unsigned { kJobProbeKilled = 86 };
