:::impl<1]n ) {////////4() {}
fte
 fn bL0fn4() {}
fte
 fn bL1f4() {}
fte
 fn bL0fn4() {}
fte
 fn bL1fn er
imp id="L4 her
fn b() {}
trait 1]n b() {}
//}) {:}<]ther
fn b() {}
trait 1]n bT> @:::://$e
>!nfa/</div>//
//ust
no:::::fa{}
