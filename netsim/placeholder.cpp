// Replaced by the simulated head end.
