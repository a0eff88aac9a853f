/// [^1(
fn E&b() {}
/1]n b() { other
fn impl b() { otheimpl b() { othet /// [^0]:hoe
 r//
struct /// [^1]:hoe
 iuct /// [^0]:h// x[^1^1]
[^0]:hoe
 r//
struct /// [^1]:hoe
 iuct /// [^0]:hoe
 r//
struct /// [^1]:hoe
 iuct /// [^0]:h// x[^1^1]
[^0]:hoe
 r//
struct /// [^1]:hoe
 iuct /// [^0]:h// x[^1^1]
///
str
fn i afn :i
fn &b &b() {}
/1]n b() {lFFF {}
