// The support library: directory reading, the pattern matcher and globber,
// and the start-up argument builder, linked into all three programs.
