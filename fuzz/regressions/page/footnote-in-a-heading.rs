/// x[^1]
///
/// [^1]: other
fn b() {}
/// # Title[^1]
///
/// [^1]: note
fn a() {}
