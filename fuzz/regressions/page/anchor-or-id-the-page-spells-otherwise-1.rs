:::impl<T> :::::./
//ust
e/`f
n ``/rust
no:e
 nfa{// {}
trait 1mpl<T$ {}

ther
fn b() {}
trait 1]n / {}
trait 1]%b() {}
//T>ther
fn b() {}
t[ait 1]n / {}
trait 1]%b() {}
// }.
x[^0]r
fn b()/T> {}
ther
fn b() {}
trait 1] {}

///
/// [^1]: othn /