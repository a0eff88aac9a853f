//! Shapes and their areas.
//!
//! Every shape implements [`Area`].
use std::f64::consts::PI;

/// Something with an area.
///
/// ```
/// assert_eq!(Square(2.0).area(), 4.0);
/// ```
pub trait Area {
    /// The area, in square units.
    fn area(&self) -> f64;
}

/// A circle of the given *radius*.
pub struct Circle(pub f64);

impl Area for Circle {
    fn area(&self) -> f64 {
        PI * self.0 * self.0
    }
}
