// Sprites drawn from a few families of shapes: people (the players, the bosses, soldiers and
// skeletons) posed limb by limb, creatures (slimes, bats, birds, frogs, beetles, ghosts, eyes), machines
// (turrets, cannons, drones, springs, switches), and the shots, sparks, pickups and gates of the effects.
// Every picture faces left, is drawn on the transparent green and gets a dark rim.
#include "sprites.h"
#include "content.h"
#include <algorithm>
#include <cmath>

namespace {
const double kPi = 3.14159265358979;
const Colour kKey = kKeyGreen;
const Colour kInk = Rgb(28, 20, 30);
const Colour kWhite = Rgb(250, 250, 250);

// ---- people ----

struct Look {
    // The colours serve more than the parts they are named after: cape also paints bat wings, the
    // witch hat, the hood and the helmet crest, and accent paints the belt, the crown, weapon
    // details, the casting glow and the tint of fairy wings. Changing one of them for a character
    // therefore changes several parts of the figure.
    Colour skin, hair, body, legs, cape, accent;
    int hat = 0;        // 0 none, 1 witch hat, 2 crown, 3 helmet, 4 goggles, 5 hood, 6 star helm, 7 ribbon
    int weapon = 0;     // 0 none, 1 wand, 2 sword, 3 lance, 4 gloves, 5 spear, 6 crossbow, 7 wrench
    // Switches the cape on. The colour of nearly the same name has to be set even without it when
    // a hat or bat wings use that colour.
    bool cape_ = false;
    int wings = 0;      // 0 none, 1 fairy, 2 bat
    bool skirt = false;
    bool longHair = false;
    bool bones = false;
    bool ghost = false;
    // Multiplies the half width of the torso, 8 units at 1.0. The limbs and head keep their size,
    // so a high value gives a broad body on normal legs.
    double bulk = 1.0;  // torso width
};

// A set of joint angles and offsets that PaintPerson applies to a Look, so that one pose fits
// characters of different sizes. The defaults are a figure standing with its limbs slightly apart,
// which is also what a variant without its own case gets.
struct Pose {
    double lean = 0;          // radians, forward (left) positive
    double armFront = 0.3, armBack = -0.3;   // angles from hanging down, forward positive
    double legFront = 0.1, legBack = -0.1;
    double crouch = 0;        // pixels the body sinks
    // Added to the hip height in picture pixels without the figure's scale; y grows downwards, so
    // a positive value lowers the body and a negative one lifts it.
    double bob = 0;
    bool eyesClosed = false;
    bool cast = false;        // a glow in the front hand
    // 0 lets the cape hang and higher values throw it back and up; the same value also spreads
    // fairy wings and raises the tips of bat wings.
    double capeLift = 0;
};

// Draws one straight limb from its joint. An angle of half pi ends it at x0 - length on the same
// height, pointing straight ahead. PaintPerson repeats this formula to find the foot and the hand,
// so a change here has to be made there too or boots and weapons come loose from the limbs.
void Limb(Picture& p, double x0, double y0, double angle, double length, double thickness, Colour c) {
    // angle 0 hangs down; positive turns toward the front (left).
    double x1 = x0 - sin(angle) * length, y1 = y0 + cos(angle) * length;
    p.Line(x0, y0, x1, y1, thickness, c);
}

// Builds the figure from back to front, since later shapes cover earlier ones: cape and wings, far
// limbs, torso, near leg, head, hat, near arm, weapon. cx is the middle of the body, ground the
// height of the soles and s the size of one design unit. Upright, the figure is about 58 units
// tall: legs 18, torso 20 and the head on top; hats may rise above that.
void PaintPerson(Picture& p, double cx, double ground, double s, const Look& L, const Pose& P) {
    const double legLen = 18 * s, torso = 20 * s, headR = 10.5 * s;
    const double hipY = ground - legLen - P.crouch * s + P.bob;
    const double shoulderY = hipY - torso;
    // The lean is a shift, not a rotation: shoulders and head move 10 units per radian towards the
    // front while the hips stay. A lean of 0.45 moves them 4.5 units and leaves the torso height
    // as it was.
    const double lean = P.lean * 10 * s;
    const double headX = cx - lean - 1 * s, headY = shoulderY - headR + 1 * s;
    const double bodyW = 8 * s * L.bulk;
    // Behind: cape and wings.
    if (L.cape_) {
        // Lift moves the two rear points of the cape to the right and up, the outer one further.
        // At a lift of 1 the first goes from 8 units below the hip to 2 above it, while the points
        // at the shoulder and the back stay put.
        double lift = P.capeLift;
        p.FillPolygon({cx - lean + 2 * s, shoulderY, cx + bodyW + 6 * s + lift * 6 * s, hipY + 8 * s - lift * 10 * s,
                       cx + bodyW + 12 * s + lift * 10 * s, hipY + 14 * s - lift * 12 * s, cx + 4 * s, hipY + 10 * s},
                      L.cape);
    }
    if (L.wings == 1)
        for (int k = 0; k < 2; k++) {
            // The first wing is the larger one, spread 1.2 against 0.9, and is drawn first so that
            // the smaller one lies visibly on top of it. Cape lift widens both by 0.3 per unit.
            double spread = (k ? 0.9 : 1.2) + P.capeLift * 0.3;
            p.FillPolygon({cx + 2 * s, shoulderY + 4 * s, cx + 30 * s * spread, shoulderY - 18 * s * spread,
                           cx + 26 * s * spread, shoulderY + 10 * s, cx + 4 * s, shoulderY + 12 * s},
                          Mix(L.accent, kWhite, 0.5 + 0.2 * k));
        }
    if (L.wings == 2) {
        // Only the two outer tips are raised by this amount. The notch between them and the roots
        // at the back stay fixed, which turns the shape into a wing beat.
        double up = P.capeLift * 8 * s;
        p.FillPolygon({cx + 2 * s, shoulderY + 2 * s, cx + 26 * s, shoulderY - 10 * s - up, cx + 20 * s, shoulderY + 4 * s,
                       cx + 28 * s, shoulderY + 8 * s - up, cx + 16 * s, shoulderY + 14 * s, cx + 4 * s, shoulderY + 12 * s},
                      L.cape);
    }
    // Bare bones show in the arms, so a skeleton takes its skin colour there; others wear a
    // slightly darker shade of the body colour so that the arm can be told from the torso it
    // crosses.
    const Colour armC = L.bones ? L.skin : Shade(L.body, 0.85);
    // Back limbs.
    Limb(p, cx + 2 * s - lean, shoulderY + 3 * s, P.armBack, 15 * s, 5 * s, Shade(armC, 0.8));
    // The far leg is darker than the near one, which separates them where they overlap, and it is
    // drawn before the torso so that the torso covers its upper end.
    Limb(p, cx + 2 * s, hipY, P.legBack, legLen, 6 * s, Shade(L.legs, 0.75));
    // Torso.
    if (L.skirt)
        p.FillPolygon({cx - lean - bodyW * 0.8, shoulderY + 2 * s, cx - lean + bodyW * 0.8, shoulderY + 2 * s,
                       cx + bodyW * 1.5, hipY + 8 * s, cx - bodyW * 1.6, hipY + 8 * s},
                      L.body);
    else
        p.FillPolygon({cx - lean - bodyW, shoulderY + 1 * s, cx - lean + bodyW, shoulderY + 1 * s, cx + bodyW * 0.9, hipY + 2 * s,
                       cx - bodyW * 0.9, hipY + 2 * s},
                      L.body);
    // A skeleton gets three ribs, 6, 11 and 16 units below the shoulder, in the colour of its
    // legs. Others get the belt and a bright line down the front edge instead.
    if (L.bones) {
        for (int r = 0; r < 3; r++) p.Line(cx - lean - bodyW * 0.7, shoulderY + (6 + r * 5) * s, cx - lean + bodyW * 0.7,
                                           shoulderY + (6 + r * 5) * s, 2 * s, L.legs);
    } else {
        p.FillRect((int)(cx - bodyW), (int)(hipY - 4 * s), (int)(cx + bodyW), (int)(hipY - 1 * s), L.accent);   // belt
        p.Line(cx - lean - bodyW + 2 * s, shoulderY + 3 * s, cx - lean - bodyW + 2 * s, hipY - 5 * s, 2 * s, Shade(L.body, 1.3));
    }
    // Front leg with its boot.
    Limb(p, cx - 2 * s, hipY, P.legFront, legLen, 6 * s, L.legs);
    // This is the end point Limb reached for the front leg. The boot extends 5 units ahead of it
    // and 3 behind, so the toe points left.
    double fx = cx - 2 * s - sin(P.legFront) * legLen, fy = hipY + cos(P.legFront) * legLen;
    p.FillEllipse((int)(fx - 5 * s), (int)(fy - 3 * s), (int)(fx + 3 * s), (int)(fy + 2 * s), Shade(L.legs, 0.6));
    // Head, hair and face.
    if (L.longHair) p.FillPolygon({headX + 2 * s, headY - 4 * s, headX + 12 * s, headY + 4 * s, headX + 10 * s, headY + 18 * s,
                                   headX + 2 * s, headY + 14 * s}, L.hair);
    // Long hair is already down at this point, so the skull hides its inner part and the hair
    // shows behind the neck. The cap of hair, the eye and the cheek come after the circle, or it
    // would paint over them.
    p.FillCircle(headX, headY, headR, L.skin);
    if (!L.bones) {
        p.FillPolygon({headX - headR * 0.9, headY - headR * 0.3, headX - headR * 0.6, headY - headR, headX + headR * 0.4,
                       headY - headR * 1.15, headX + headR * 1.05, headY - headR * 0.2, headX + headR * 0.9, headY + headR * 0.5,
                       headX + headR * 0.2, headY - headR * 0.3},
                      L.hair);
    }
    // One eye, set towards the front, since the figure is seen from the side. The hood uses the
    // same position again to redraw it.
    double eyeX = headX - headR * 0.45, eyeY = headY + 0.5 * s;
    if (P.eyesClosed) {
        p.Line(eyeX - 2 * s, eyeY, eyeX + 1.5 * s, eyeY, 1.2 * s, kInk);
    } else {
        // Skeletons and ghosts get a red eye, others a dark one. The white glint in the next step
        // is a single pixel at whatever scale, and skeletons go without it.
        p.FillEllipse((int)(eyeX - 2 * s), (int)(eyeY - 3 * s), (int)(eyeX + 1.5 * s), (int)(eyeY + 2.5 * s),
                      L.bones || L.ghost ? Rgb(255, 80, 80) : kInk);
        if (!L.bones) p.Set((int)(eyeX - 1 * s), (int)(eyeY - 1.5 * s), kWhite);
    }
    if (!L.bones) p.FillCircle(headX - headR * 0.55, headY + 4.5 * s, 1.6 * s, Mix(L.skin, Rgb(240, 120, 120), 0.5));
    // Hats.
    switch (L.hat) {
    // The hats are measured in head radii from the centre of the head, so they follow lean and
    // scale without further sums. The tip of this one lies 2.9 radii up and 1.9 back, which bends
    // the cone backwards. The band is drawn last, over the seam of brim and cone.
    case 1:   // witch hat
        p.FillEllipse((int)(headX - headR * 1.6), (int)(headY - headR * 0.9), (int)(headX + headR * 1.7), (int)(headY - headR * 0.45),
                      L.cape);
        p.FillPolygon({headX - headR * 0.8, headY - headR * 0.7, headX + headR * 0.9, headY - headR * 0.7, headX + headR * 1.9,
                       headY - headR * 2.9, headX + headR * 0.4, headY - headR * 2.1},
                      L.cape);
        p.FillRect((int)(headX - headR * 0.8), (int)(headY - headR * 1.0), (int)(headX + headR * 0.9), (int)(headY - headR * 0.75),
                   L.accent);
        break;
    case 2:   // crown
        p.FillPolygon({headX - headR * 0.8, headY - headR * 0.7, headX - headR * 0.9, headY - headR * 1.6, headX - headR * 0.35,
                       headY - headR * 1.1, headX, headY - headR * 1.8, headX + headR * 0.35, headY - headR * 1.1, headX + headR * 0.9,
                       headY - headR * 1.6, headX + headR * 0.8, headY - headR * 0.7},
                      L.accent);
        break;
    case 3:   // helmet with a crest
        p.FillEllipse((int)(headX - headR * 1.05), (int)(headY - headR * 1.1), (int)(headX + headR * 1.05), (int)(headY + headR * 0.1),
                      L.accent);
        // The visor covers only the front part, from the edge of the helmet to just before the
        // middle of the head, because the figure looks left.
        p.FillRect((int)(headX - headR * 1.05), (int)(headY - headR * 0.1), (int)(headX - headR * 0.2), (int)(headY + headR * 0.15),
                   Shade(L.accent, 0.7));
        p.FillPolygon({headX - headR * 0.2, headY - headR * 1.1, headX + headR * 1.2, headY - headR * 1.6, headX + headR * 0.7,
                       headY - headR * 0.8},
                      L.cape);
        break;
    case 4:   // goggles
        p.FillRect((int)(headX - headR), (int)(headY - headR * 0.45), (int)(headX + headR), (int)(headY - headR * 0.1), Rgb(90, 60, 40));
        p.FillCircle(headX - headR * 0.5, headY - headR * 0.3, headR * 0.38, L.accent);
        p.FillCircle(headX - headR * 0.5, headY - headR * 0.3, headR * 0.2, Rgb(200, 240, 255));
        break;
    case 5:   // hood
        p.FillPolygon({headX - headR * 1.1, headY + headR * 0.2, headX - headR * 0.6, headY - headR * 1.2, headX + headR * 0.8,
                       headY - headR * 1.3, headX + headR * 1.5, headY + headR * 0.6, headX + headR * 0.4, headY + headR * 1.0},
                      L.cape);
        // The hood's outline has just covered the face, so a smaller face and the eye are painted
        // again inside it. Drawing them before the polygon would leave an empty hood.
        p.FillCircle(headX - headR * 0.25, headY + headR * 0.15, headR * 0.75, L.skin);
        p.FillEllipse((int)(eyeX - 2 * s), (int)(eyeY - 3 * s), (int)(eyeX + 1.5 * s), (int)(eyeY + 2.5 * s), Rgb(255, 220, 120));
        break;
    case 6:   // star helm
        p.FillEllipse((int)(headX - headR * 1.05), (int)(headY - headR * 1.1), (int)(headX + headR * 1.05), (int)(headY + headR * 0.2),
                      Rgb(220, 220, 240));
        // The star stands on the helm: its lowest points are 0.9 radii above the centre of the
        // head, inside the dome, so no gap shows between the two.
        p.FillPolygon({headX, headY - headR * 2.2, headX + headR * 0.3, headY - headR * 1.3, headX + headR * 1.1, headY - headR * 1.3,
                       headX + headR * 0.45, headY - headR * 0.9, headX - headR * 0.45, headY - headR * 0.9, headX - headR * 1.1,
                       headY - headR * 1.3, headX - headR * 0.3, headY - headR * 1.3},
                      L.accent);
        p.FillRect((int)(headX - headR * 1.05), (int)(headY - headR * 0.05), (int)(headX - headR * 0.1), (int)(headY + headR * 0.2),
                   kInk);
        break;
    case 7:   // ribbon
        p.FillPolygon({headX + headR * 0.6, headY - headR * 1.0, headX + headR * 1.6, headY - headR * 1.6, headX + headR * 1.5,
                       headY - headR * 0.4},
                      L.accent);
        p.FillPolygon({headX + headR * 0.6, headY - headR * 1.0, headX + headR * 0.4, headY - headR * 2.0, headX - headR * 0.2,
                       headY - headR * 1.3},
                      L.accent);
        break;
    default:
        break;
    }
    // Front arm and what it holds.
    double sx = cx - lean - 3 * s, sy = shoulderY + 3 * s;
    double hx = sx - sin(P.armFront) * 15 * s, hy = sy + cos(P.armFront) * 15 * s;
    Limb(p, sx, sy, P.armFront, 15 * s, 5 * s, armC);
    p.FillCircle(hx, hy, 2.8 * s, L.weapon == 4 ? L.accent : L.skin);
    // A unit vector along the arm; weapons are laid out along it and turn with the pose. The pair
    // (-dy, dx) is at right angles to it and gives the sword's guard and the width of the points.
    // With armFront at 1.5 the vector is about (-1.0, 0.07), so a wand points nearly level to the
    // left.
    double dx = -sin(P.armFront), dy = cos(P.armFront);
    switch (L.weapon) {
    case 1: p.Line(hx, hy, hx + dx * 14 * s, hy + dy * 14 * s, 2.5 * s, Rgb(120, 80, 50));
            p.FillCircle(hx + dx * 15 * s, hy + dy * 15 * s, 3 * s, L.accent); break;
    case 2: p.Line(hx, hy, hx + dx * 22 * s, hy + dy * 22 * s, 3 * s, Rgb(220, 230, 240));
            p.Line(hx - dy * 4 * s, hy + dx * 4 * s, hx + dy * 4 * s, hy - dx * 4 * s, 2.5 * s, L.accent); break;
    // The shaft passes through the hand, 10 units behind it and 30 ahead, and the point adds 10
    // more. The spear further down is built the same way with 8, 20 and 7.
    case 3: p.Line(hx - dx * 10 * s, hy - dy * 10 * s, hx + dx * 30 * s, hy + dy * 30 * s, 3 * s, Rgb(230, 220, 180));
            p.FillPolygon({hx + dx * 30 * s - dy * 4 * s, hy + dy * 30 * s + dx * 4 * s, hx + dx * 40 * s, hy + dy * 40 * s,
                           hx + dx * 30 * s + dy * 4 * s, hy + dy * 30 * s - dx * 4 * s}, L.accent); break;
    case 4: p.FillCircle(hx, hy, 4.5 * s, L.accent); break;
    case 5: p.Line(hx - dx * 8 * s, hy - dy * 8 * s, hx + dx * 20 * s, hy + dy * 20 * s, 2 * s, Rgb(140, 100, 60));
            p.FillPolygon({hx + dx * 20 * s - dy * 3 * s, hy + dy * 20 * s + dx * 3 * s, hx + dx * 27 * s, hy + dy * 27 * s,
                           hx + dx * 20 * s + dy * 3 * s, hy + dy * 20 * s - dx * 3 * s}, Rgb(210, 210, 220)); break;
    // Unlike the other weapons this one ignores the direction of the arm: stock and bow are placed
    // upright around the hand and stay level in every pose.
    case 6: p.FillRect((int)(hx - 8 * s), (int)(hy - 3 * s), (int)(hx + 4 * s), (int)(hy + 2 * s), Rgb(110, 80, 60));
            p.Line(hx - 6 * s, hy - 8 * s, hx - 6 * s, hy + 7 * s, 2 * s, L.accent); break;
    case 7: p.Line(hx, hy, hx + dx * 14 * s, hy + dy * 14 * s, 3 * s, Rgb(170, 170, 180));
            p.FillCircle(hx + dx * 15 * s, hy + dy * 15 * s, 4 * s, Rgb(170, 170, 180)); break;
    default: break;
    }
    if (P.cast) {
        // The glow sits 6 units beyond the hand and is painted after the weapon, so it covers the
        // near end of a wand or blade.
        p.FillCircle(hx + dx * 6 * s, hy + dy * 6 * s, 6 * s, Mix(L.accent, kWhite, 0.4));
        p.FillCircle(hx + dx * 6 * s, hy + dy * 6 * s, 3 * s, kWhite);
    }
    // Five overlapping circles from 10 units left to 10 units right of the centre, every second
    // one slightly higher. They come last because they have to cover the feet.
    if (L.ghost)   // a trail of mist below the waist
        for (int i = 0; i < 5; i++) p.FillCircle(cx + (i - 2) * 5 * s, ground - 6 * s - (i % 2) * 3 * s, 5 * s, Rgb(200, 220, 240));
}

// Poses of the player's seven variants and four frames.
Pose PlayerPose(int variant, int frame) {
    Pose P;
    // A quarter turn per frame, so its sine runs 0, 1, 0, -1. In the run this brings the legs
    // together, apart, together and apart the other way round, at 0, 0.6, 0 and -0.6 for the front
    // leg.
    const double step = frame * kPi / 2;
    switch (variant) {
    case 0: P.bob = frame % 2 ? 1 : 0; P.armFront = 0.15; P.armBack = -0.15; break;                  // stand
    // The glow lasts for the first two of the four frames and is then gone while the arm stays
    // out. Variant 3, the same action in the air, does it too.
    case 1: P.armFront = 1.5; P.armBack = -0.6; P.lean = 0.15; P.cast = frame < 2; P.legFront = 0.4; P.legBack = -0.3; break;
    case 2: P.armFront = 0.9 + 0.1 * (frame % 2); P.armBack = -1.2; P.legFront = 0.7; P.legBack = -0.2; P.crouch = 4;
            P.capeLift = 1; break;                                                                   // air
    case 3: P.armFront = 1.6; P.armBack = -1.0; P.legFront = 0.8; P.legBack = 0.1; P.cast = frame < 2; P.crouch = 4;
            P.capeLift = 1; break;
    // Each arm swings against the leg of its own side, which is why the signs alternate. On odd
    // frames, when the legs are furthest apart, the body is lifted by two pixels.
    case 4: P.legFront = 0.6 * sin(step); P.legBack = -0.6 * sin(step); P.armFront = -0.6 * sin(step);
            P.armBack = 0.6 * sin(step); P.lean = 0.2; P.bob = frame % 2 ? -2 : 0; P.capeLift = 0.6; break;   // run
    // A negative lean throws the body back, and arms beyond half pi point above the shoulder: 2.4
    // is about 137 degrees from hanging down.
    case 5: P.lean = -0.3; P.armFront = 2.4; P.armBack = 2.0; P.eyesClosed = true; P.legFront = -0.3; P.legBack = 0.3; break;
    case 6: P.lean = 0.45; P.armFront = -0.8; P.armBack = -1.2; P.legFront = 0.9; P.legBack = -0.9; P.capeLift = 1.5;
            P.crouch = 3; break;                                                                     // dash
    default: break;
    }
    return P;
}

// Character 0 has its own look and any other number gets the second one, so a third character
// would need a new branch. What is not set here keeps the defaults of Look.
Look PlayerLook(int character) {
    Look L;
    if (character == 0) {   // Tamsin Oldcrest, a knight of Pellanor
        L.skin = Rgb(250, 206, 170), L.hair = Rgb(150, 84, 40), L.body = Rgb(60, 110, 200), L.legs = Rgb(70, 60, 80);
        L.cape = Rgb(210, 50, 50), L.accent = Rgb(240, 200, 80), L.cape_ = true, L.weapon = 6, L.hat = 7;
    } else {                // Odalys Ravelle, a vampire of Glimmerholm
        L.skin = Rgb(236, 226, 240), L.hair = Rgb(220, 220, 236), L.body = Rgb(60, 30, 70), L.legs = Rgb(40, 30, 50);
        L.cape = Rgb(110, 20, 50), L.accent = Rgb(220, 60, 90), L.wings = 2, L.skirt = true, L.longHair = true, L.weapon = 1;
    }
    return L;
}

Picture PaintPlayerPicture(int character, int variant, int frame, int scale) {
    // The design is 64 x 80 and scale multiplies everything, so a portrait is the sprite drawn
    // larger and not an enlarged copy of its pixels. The figure stands on row 79, the last one at
    // scale 1, so its soles meet the bottom edge of the picture.
    Picture p(64 * scale, 80 * scale, kKey);
    Pose P = PlayerPose(variant, frame);
    PaintPerson(p, 34 * scale, 79 * scale, 1.2 * scale, PlayerLook(character), P);
    if (variant == 6)   // speed lines behind a dash
        for (int i = 0; i < 3; i++) p.Line(52 * scale, (30 + i * 10) * scale, 62 * scale, (30 + i * 10) * scale, 2 * scale, kWhite);
    // The rim comes last so that it encloses the finished silhouette, weapon and speed lines
    // included. Shapes added after it would have no rim.
    p.OutlineShape(kInk);
    return p;
}

struct BossDesign {
    Look look;
    double scale;
};

BossDesign BossLook(int boss) {
    BossDesign d;
    // A reference into the result, so the assignments below fill the design that is returned. The
    // scale is set before the switch and the cases change it where a boss is smaller or larger;
    // forgetting the default would leave it undefined for the others.
    Look& L = d.look;
    d.scale = 2.1;
    switch (boss) {
    case BOSS_LASER:   // Brielle Fenwhistle of Orbspill
        L.skin = Rgb(250, 210, 180), L.hair = Rgb(40, 160, 170), L.body = Rgb(30, 120, 130), L.legs = Rgb(40, 60, 80);
        L.cape = Rgb(20, 70, 90), L.accent = Rgb(130, 250, 240), L.cape_ = true, L.weapon = 1, L.longHair = true;
        break;
    case BOSS_GRENADIER:   // Frisa, the fairy of Frostpeak
        L.skin = Rgb(240, 244, 255), L.hair = Rgb(170, 220, 255), L.body = Rgb(120, 180, 240), L.legs = Rgb(200, 230, 255);
        L.cape = Rgb(150, 200, 250), L.accent = Rgb(200, 250, 255), L.wings = 1, L.skirt = true, L.hat = 2, L.weapon = 1;
        d.scale = 1.7;
        break;
    case BOSS_TELEPORTER:   // Maelis Tockwell of Clockfall
        L.skin = Rgb(244, 200, 160), L.hair = Rgb(120, 70, 40), L.body = Rgb(150, 100, 50), L.legs = Rgb(80, 60, 50);
        L.cape = Rgb(100, 70, 40), L.accent = Rgb(230, 190, 80), L.hat = 4, L.weapon = 7, L.bulk = 1.2;
        break;
    case BOSS_CONJURER:   // Quenby Lorewick, the witch of Drakemoor
        L.skin = Rgb(240, 220, 200), L.hair = Rgb(90, 40, 110), L.body = Rgb(90, 50, 130), L.legs = Rgb(50, 30, 60);
        L.cape = Rgb(50, 30, 80), L.accent = Rgb(250, 180, 70), L.hat = 1, L.weapon = 1, L.skirt = true, L.longHair = true;
        break;
    case BOSS_HERALD:   // the star knight of Starlance
        L.skin = Rgb(230, 220, 210), L.hair = Rgb(240, 230, 200), L.body = Rgb(210, 210, 230), L.legs = Rgb(150, 150, 180);
        L.cape = Rgb(60, 60, 160), L.accent = Rgb(250, 210, 90), L.hat = 6, L.weapon = 3, L.cape_ = true, L.bulk = 1.25;
        break;
    case BOSS_LAST:   // the starlance itself, a spirit in armour
        L.skin = Rgb(200, 220, 255), L.hair = Rgb(255, 250, 220), L.body = Rgb(50, 50, 120), L.legs = Rgb(30, 30, 80);
        L.cape = Rgb(130, 60, 200), L.accent = Rgb(255, 230, 120), L.hat = 2, L.weapon = 3, L.wings = 1, L.ghost = true;
        L.bulk = 1.3;
        d.scale = 2.2;
        break;
    case BOSS_DASHER:   // Senna Ashgrove, the sword master
        L.skin = Rgb(236, 220, 210), L.hair = Rgb(30, 30, 40), L.body = Rgb(230, 230, 236), L.legs = Rgb(60, 60, 70);
        L.cape = Rgb(180, 40, 60), L.accent = Rgb(190, 40, 60), L.weapon = 2, L.ghost = true, L.longHair = true, L.cape_ = true;
        break;
    // Any boss number without a case of its own gets this look too, so a newly added boss appears
    // as this one until it has an entry.
    default:  // Wenna Threadmoor, the brawling witch of Brawlhaven
        L.skin = Rgb(240, 190, 150), L.hair = Rgb(220, 90, 40), L.body = Rgb(70, 110, 60), L.legs = Rgb(60, 50, 40);
        L.cape = Rgb(60, 50, 40), L.accent = Rgb(240, 160, 50), L.hat = 1, L.weapon = 4, L.bulk = 1.35;
        break;
    }
    return d;
}

Pose BossPose(int variant, int frame) {
    Pose P;
    // The small dip of the second frame applies to all variants, since no case below sets bob
    // again.
    P.bob = frame ? 1.5 : 0;
    switch (variant) {
    case 1: P.armFront = 2.6; P.armBack = -2.4; P.cast = true; break;           // flourish: arms up
    // Here the glow shows in frame 0, while the taunt lights it in frame 1; the two loops
    // therefore start differently although both alternate.
    case 2: P.armFront = 1.55; P.armBack = -0.7; P.lean = 0.15; P.cast = frame == 0; P.legFront = 0.35; P.legBack = -0.3; break;
    case 3: P.armFront = 2.0; P.armBack = -1.5; P.legFront = 0.7; P.legBack = -0.2; P.crouch = 4; P.capeLift = 1; break;
    case 4: P.armFront = 0.8; P.armBack = -0.8; P.lean = -0.1; P.capeLift = 0.5; break;   // entrance
    case 5: P.armFront = 1.2; P.armBack = 1.0; P.lean = 0.1; P.cast = frame == 1; break;  // taunt
    case 6: P.armFront = 1.9; P.armBack = -1.9; P.lean = 0.3; P.crouch = 5; P.cast = true; P.capeLift = 1.5; break;
    default: P.armFront = 0.3; P.armBack = -0.3; break;
    }
    return P;
}

Picture PaintBossPicture(int boss, int variant, int frame, int scale) {
    Picture p(128 * scale, 172 * scale, kKey);
    BossDesign d = BossLook(boss);
    Pose P = BossPose(variant, frame);
    // The gear goes down before the person, who hides its front part. Ten teeth stand 36 degrees
    // apart on a radius of 24, and the disc of radius 22 covers their inner halves. Each frame
    // turns the teeth by 0.3 radians.
    if (boss == BOSS_TELEPORTER) {   // the clockmaker's gear pack, behind
        double gx = 80 * scale, gy = 92 * scale;
        for (int k = 0; k < 10; k++) {
            double a = k * kPi / 5 + frame * 0.3;
            p.FillCircle(gx + cos(a) * 24 * scale, gy + sin(a) * 24 * scale, 5 * scale, Rgb(190, 150, 70));
        }
        p.FillCircle(gx, gy, 22 * scale, Rgb(200, 160, 80));
        p.FillCircle(gx, gy, 8 * scale, Rgb(120, 90, 50));
    }
    if (boss == BOSS_LASER || boss == BOSS_LAST)   // orbs or stars around
        for (int k = 0; k < 3; k++) {
            // Three orbs 120 degrees apart travel on a flat ellipse, 48 wide and 20 high from its
            // centre. The frame moves them on by half a radian, and adding the variant starts each
            // variant at another angle. They are painted before the person, so the body covers an
            // orb that passes in front of it.
            double a = k * 2 * kPi / 3 + frame * 0.5 + variant;
            double ox = 64 * scale + cos(a) * 48 * scale, oy = 82 * scale + sin(a) * 20 * scale;
            p.FillCircle(ox, oy, 8 * scale, d.look.accent);
            p.FillCircle(ox - 2 * scale, oy - 2 * scale, 3 * scale, kWhite);
        }
    // The feet go on row 171 of 172. The boss's own scale is multiplied by that of the picture; at
    // 2.1 the bare figure is about 122 pixels tall, and the rest is room for hats, raised arms and
    // wings.
    PaintPerson(p, 64 * scale, 171 * scale, d.scale * scale, d.look, P);
    p.OutlineShape(kInk);
    return p;
}

// ---- creatures and machines ----

enum Family {
    // The shapes PaintCreature can draw. Many enemy types share one family and differ in colours
    // or in a detail chosen by type. A new family needs a case in PaintCreature: without one it
    // falls to the default there, and the picture stays empty.
    SOLDIER, SLIME, FROG, MUSHROOM, BAT, BIRD, ROCK, EYE, GHOST, KNIGHT, POD, SPORE, FLOWER, CLOUD, BOMB, CANNON, BALL,
    SPIRIT, TURRET, IMP, BEETLE, COCOON, CRAWLER, ORB, FISH, TOTEM, DRONE, VENT, BLIMP, JELLY, VOLCANO, HIVE, BEE, BOAR,
    BRUTE, SWITCH, BARRIER, BUTTON, SPRING, SKELETON, STAR, THIEF, PUFFER,
};

struct Creature {
    Family family;
    // What accent colours depends on the family: the cap's spots and stalk on a mushroom, the iris
    // on an eye, the lamp on a turret, the sail-like tail on a fish.
    Colour body, accent;
};

// Maps an enemy type to its shape and two colours. PaintSprite asks it as well, to find out which
// family it is dealing with.
Creature CreatureOf(int type) {
    switch (type) {
    case ENEMY_SOLDIER: return {SOLDIER, Rgb(110, 140, 70), Rgb(190, 190, 200)};
    case ENEMY_SLIME: return {SLIME, Rgb(90, 200, 110), Rgb(40, 120, 60)};
    case ENEMY_FROG: return {FROG, Rgb(120, 200, 90), Rgb(250, 230, 120)};
    case ENEMY_MUSHROOM: return {MUSHROOM, Rgb(210, 70, 70), Rgb(250, 240, 220)};
    case ENEMY_BAT: return {BAT, Rgb(110, 70, 140), Rgb(250, 200, 90)};
    case ENEMY_BIRD: return {BIRD, Rgb(230, 150, 60), Rgb(250, 230, 120)};
    case ENEMY_ROCK: return {ROCK, Rgb(130, 120, 110), Rgb(90, 80, 76)};
    case ENEMY_EYE: return {EYE, Rgb(240, 240, 240), Rgb(200, 60, 60)};
    case ENEMY_GHOST: return {GHOST, Rgb(220, 230, 250), Rgb(120, 140, 220)};
    case ENEMY_KNIGHT: return {KNIGHT, Rgb(150, 160, 180), Rgb(200, 60, 60)};
    case ENEMY_POD: return {POD, Rgb(150, 110, 200), Rgb(240, 210, 90)};
    case ENEMY_SPORE: return {SPORE, Rgb(190, 150, 240), Rgb(250, 230, 120)};
    case ENEMY_FLOWER: return {FLOWER, Rgb(240, 120, 170), Rgb(100, 170, 80)};
    // A second type in the ghost family; besides its colours it differs by the angry brow that
    // PaintCreature adds for this type.
    case ENEMY_PHANTOM: return {GHOST, Rgb(190, 150, 250), Rgb(100, 60, 160)};
    case ENEMY_CLOUD: return {CLOUD, Rgb(200, 200, 215), Rgb(110, 110, 140)};
    case ENEMY_BOMB: return {BOMB, Rgb(50, 50, 60), Rgb(250, 180, 60)};
    case ENEMY_CANNON: return {CANNON, Rgb(90, 90, 100), Rgb(160, 110, 60)};
    case ENEMY_CANNONBALL: return {BALL, Rgb(60, 60, 70), Rgb(150, 150, 160)};
    case ENEMY_SPIRIT: return {SPIRIT, Rgb(170, 230, 220), Rgb(90, 180, 170)};
    case ENEMY_TURRET: return {TURRET, Rgb(110, 120, 90), Rgb(220, 190, 70)};
    case ENEMY_IMP: return {IMP, Rgb(220, 80, 70), Rgb(250, 220, 100)};
    case ENEMY_BEETLE: return {BEETLE, Rgb(60, 120, 160), Rgb(250, 160, 60)};
    case ENEMY_COCOON: return {COCOON, Rgb(200, 180, 140), Rgb(150, 120, 90)};
    case ENEMY_CRAWLER: return {CRAWLER, Rgb(160, 200, 80), Rgb(250, 120, 80)};
    case ENEMY_ORB: return {ORB, Rgb(90, 160, 250), Rgb(250, 250, 140)};
    case ENEMY_ORB_PART: return {ORB, Rgb(120, 200, 250), Rgb(250, 250, 160)};
    case ENEMY_DIVER: return {BIRD, Rgb(200, 60, 60), Rgb(250, 220, 110)};
    case ENEMY_LEAPER: return {FROG, Rgb(60, 150, 110), Rgb(240, 100, 80)};
    // Sharing ROCK gives this enemy the plain stone; its eyes come from a test of the type in
    // PaintCreature. Another walking rock would have to be added to that test, as the family alone
    // gives no face.
    case ENEMY_BOULDER: return {ROCK, Rgb(150, 130, 110), Rgb(250, 240, 220)};
    case ENEMY_FISH: return {FISH, Rgb(80, 170, 230), Rgb(250, 200, 80)};
    case ENEMY_TOTEM: return {TOTEM, Rgb(170, 110, 70), Rgb(80, 200, 160)};
    case ENEMY_FIRE_TURRET: return {TURRET, Rgb(150, 90, 60), Rgb(250, 120, 60)};
    // Turret types also differ in their barrels: PaintCreature gives the fire turret three, the
    // plain turret two and the others, this one included, one.
    case ENEMY_ICE_TURRET: return {TURRET, Rgb(90, 110, 160), Rgb(120, 230, 250)};
    case ENEMY_THROWER: return {IMP, Rgb(150, 90, 200), Rgb(250, 200, 90)};
    case ENEMY_MOTHER_SLIME: return {SLIME, Rgb(240, 170, 60), Rgb(160, 100, 30)};
    case ENEMY_SWOOPER: return {BIRD, Rgb(90, 90, 120), Rgb(250, 250, 250)};
    case ENEMY_BOAR: return {BOAR, Rgb(150, 110, 80), Rgb(250, 240, 220)};
    case ENEMY_DRONE: return {DRONE, Rgb(120, 120, 140), Rgb(250, 110, 60)};
    case ENEMY_VENT: return {VENT, Rgb(100, 100, 110), Rgb(170, 220, 250)};
    case ENEMY_SEEKER: return {DRONE, Rgb(160, 60, 60), Rgb(250, 220, 90)};
    case ENEMY_BLIMP: return {BLIMP, Rgb(190, 80, 80), Rgb(120, 90, 60)};
    case ENEMY_JELLY: return {JELLY, Rgb(250, 160, 210), Rgb(190, 90, 170)};
    case ENEMY_RIFLEMAN: return {SOLDIER, Rgb(90, 100, 130), Rgb(60, 60, 60)};
    case ENEMY_NIGHT_BAT: return {BAT, Rgb(80, 50, 110), Rgb(250, 160, 60)};
    case ENEMY_VOLCANO: return {VOLCANO, Rgb(120, 80, 70), Rgb(250, 120, 40)};
    case ENEMY_EMBER: return {ROCK, Rgb(180, 80, 40), Rgb(250, 180, 60)};
    case ENEMY_WATCHER: return {EYE, Rgb(240, 230, 200), Rgb(60, 160, 60)};
    case ENEMY_SPRAYER: return {MUSHROOM, Rgb(120, 90, 200), Rgb(250, 250, 200)};
    case ENEMY_HIVE: return {HIVE, Rgb(220, 180, 80), Rgb(120, 80, 30)};
    case ENEMY_BEE: return {BEE, Rgb(250, 210, 60), Rgb(40, 30, 20)};
    case ENEMY_GUARD: return {KNIGHT, Rgb(120, 120, 130), Rgb(60, 120, 200)};
    case ENEMY_SEER: return {EYE, Rgb(250, 240, 250), Rgb(150, 60, 200)};
    case ENEMY_STARER: return {EYE, Rgb(230, 250, 230), Rgb(220, 120, 30)};
    case ENEMY_GUNSHIP: return {DRONE, Rgb(60, 70, 90), Rgb(250, 60, 60)};
    case ENEMY_BEACON: return {TURRET, Rgb(70, 60, 120), Rgb(250, 230, 120)};
    case ENEMY_CHARGER: return {BOAR, Rgb(110, 80, 70), Rgb(250, 250, 230)};
    case ENEMY_BOMBER: return {IMP, Rgb(100, 150, 70), Rgb(60, 60, 60)};
    case ENEMY_SHELL: return {BOMB, Rgb(70, 60, 50), Rgb(250, 120, 50)};
    case ENEMY_BRUTE: return {BRUTE, Rgb(170, 110, 90), Rgb(90, 70, 60)};
    case ENEMY_AIRSHIP: return {BLIMP, Rgb(110, 160, 90), Rgb(90, 70, 50)};
    case ENEMY_BLUE_SLIME: return {SLIME, Rgb(120, 160, 230), Rgb(60, 90, 170)};
    case ENEMY_THIEF: return {THIEF, Rgb(80, 70, 90), Rgb(240, 200, 60)};
    case ENEMY_SWITCH: return {SWITCH, Rgb(230, 80, 200), Rgb(60, 200, 230)};
    case ENEMY_BARRIER: return {BARRIER, Rgb(250, 80, 80), Rgb(120, 120, 130)};
    case ENEMY_BUTTON: return {BUTTON, Rgb(230, 60, 60), Rgb(120, 120, 130)};
    case ENEMY_CARRIER: return {DRONE, Rgb(100, 130, 80), Rgb(250, 200, 60)};
    case ENEMY_PAYLOAD: return {BOMB, Rgb(60, 80, 60), Rgb(250, 230, 90)};
    case ENEMY_SPRING_UP: return {SPRING, Rgb(90, 200, 120), Rgb(200, 200, 210)};
    case ENEMY_SPRING_DOWN: return {SPRING, Rgb(220, 90, 90), Rgb(200, 200, 210)};
    case ENEMY_SPITTER: return {TURRET, Rgb(140, 120, 90), Rgb(120, 230, 120)};
    case ENEMY_SENTRY: return {DRONE, Rgb(90, 170, 160), Rgb(250, 250, 160)};
    case ENEMY_HOPPER: return {BEETLE, Rgb(180, 60, 60), Rgb(40, 40, 40)};
    case ENEMY_PUFFER: return {PUFFER, Rgb(240, 200, 90), Rgb(200, 100, 60)};
    case ENEMY_JELLYFISH: return {JELLY, Rgb(140, 220, 250), Rgb(70, 150, 200)};
    case ENEMY_SKELETON: return {SKELETON, Rgb(236, 230, 210), Rgb(90, 80, 70)};
    case ENEMY_BOUNCER: return {BALL, Rgb(200, 80, 150), Rgb(250, 200, 240)};
    case ENEMY_STAR: return {STAR, Rgb(250, 230, 120), Rgb(250, 250, 250)};
    case ENEMY_FALLING_STAR: return {STAR, Rgb(160, 130, 250), Rgb(250, 250, 250)};
    case ENEMY_RING_STAR: return {STAR, Rgb(250, 200, 100), Rgb(250, 120, 60)};
    // An enemy type without an entry becomes a grey slime, so it still has a visible picture.
    default: return {SLIME, Rgb(160, 160, 160), Rgb(100, 100, 100)};
    }
}

// The pupil is moved a third of the radius to the left, so the creature looks the way it faces.
// The angry brow is a slanted line just above the white, at least one pixel thick so that it
// survives on tiny eyes.
void Eye(Picture& p, double x, double y, double r, bool angry, Colour pupil = kInk) {
    p.FillCircle(x, y, r, kWhite);
    p.FillCircle(x - r * 0.35, y + r * 0.1, r * 0.55, pupil);
    if (angry) p.Line(x - r * 1.1, y - r * 1.3, x + r * 1.0, y - r * 0.6, std::max(1.0, r * 0.5), kInk);
}

// Draws the creature in a w x h picture; variant 1 is alert, 2 a second pose; frame 0/1 the motion.
Picture PaintCreature(int type, int variant, int frame, int w, int h) {
    // One drawing routine for the enemies: the family picks the shapes, the type adds details, and
    // the variant and frame change the pose. Sizes are mostly fractions of w and h so that a shape
    // fits hit boxes of different sizes; small details have fixed pixel sizes.
    Creature c = CreatureOf(type);
    Picture p(w, h, kKey);
    const double cx = w / 2.0, cy = h / 2.0;
    const bool alert = variant == 1;
    // The alert variant is a little brighter and the second pose darker, so the variants can be
    // told apart even in families whose shape stays the same.
    Colour body = variant == 2 ? Shade(c.body, 0.8) : alert ? Shade(c.body, 1.15) : c.body;
    // Reduces the frame to 0 or 1, which lets the sums below use it as a factor: offsets such as f
    // * 2 vanish in frame 0.
    const double f = frame ? 1 : 0;
    switch (c.family) {
    case SOLDIER: case KNIGHT: case IMP: case THIEF: case BRUTE: case SKELETON: {
        // Families with a human build borrow PaintPerson. The general colours come first and the
        // lines per family then replace some of them, so these lines must stay below the general
        // ones.
        Look L;
        L.skin = c.family == IMP || c.family == THIEF ? body : Rgb(240, 200, 170);
        L.hair = Shade(body, 0.6), L.body = body, L.legs = Shade(body, 0.6), L.cape = Shade(c.accent, 0.7), L.accent = c.accent;
        // The commas make the whole chain one statement under the if. Turning one into a semicolon
        // would apply the rest to all the families in this case.
        if (c.family == SOLDIER) L.hat = 3, L.weapon = type == ENEMY_RIFLEMAN ? 6 : 5, L.skin = Rgb(200, 180, 140);
        if (c.family == KNIGHT) L.hat = 3, L.weapon = 2, L.skin = Shade(body, 1.2), L.bulk = 1.2;
        if (c.family == IMP) L.weapon = type == ENEMY_THROWER || type == ENEMY_BOMBER ? 4 : 0, L.hat = 0;
        if (c.family == THIEF) L.hat = 5, L.cape = Rgb(60, 50, 70), L.weapon = 0;
        if (c.family == BRUTE) L.bulk = 1.6, L.weapon = 4, L.skin = body;
        if (c.family == SKELETON) L.bones = true, L.skin = body, L.legs = body, L.body = Shade(body, 0.9);
        Pose P;
        // The legs mirror each other and swap sides between the frames, 0.4 and -0.4 against -0.3
        // and 0.3. The arm swings against the leg, except when alert: then it is held out at 1.4
        // in both frames.
        P.legFront = (f ? 0.4 : -0.3), P.legBack = -P.legFront, P.armFront = alert ? 1.4 : (f ? -0.3 : 0.3);
        P.armBack = -P.armFront;
        // The exceptions follow the general pose and overwrite parts of it. Here both legs go out
        // to about 80 degrees, one to each side; the back arm is not set again and keeps the -1.4
        // it got from the alert pose.
        if (type == ENEMY_SKELETON && variant == 1) {
            P.crouch = 14; P.eyesClosed = true; P.armFront = 1.8; P.legFront = 1.4; P.legBack = -1.4;
        }
        if (type == ENEMY_SKELETON && variant == 2) { P.crouch = 6 - 4 * f; P.armFront = 2.5; }
        if (type == ENEMY_BRUTE && variant == 1) P.lean = -0.3, P.eyesClosed = true;
        // The figure is scaled by the height alone. A wider hit box adds empty space at the sides
        // and does not widen the body; that is what bulk is for.
        double s = h / 56.0;
        PaintPerson(p, cx, h - 1, s, L, P);
        if (c.family == IMP) {   // horns
            // The horns are placed from the top of the picture and not from the head, so they fit
            // the upright pose imps have here. A lean given to imps would leave them behind.
            p.FillPolygon({cx - 6 * s, 14 * s, cx - 9 * s, 4 * s, cx - 2 * s, 12 * s}, c.accent);
            p.FillPolygon({cx + 4 * s, 12 * s, cx + 8 * s, 3 * s, cx + 8 * s, 13 * s}, c.accent);
        }
        if (c.family == THIEF) {   // the key it carries
            p.FillCircle(cx + 10 * s, cy + 8 * s, 4 * s, c.accent);
            p.Line(cx + 10 * s, cy + 8 * s, cx + 10 * s, cy + 18 * s, 2 * s, c.accent);
        }
        break;
    }
    case SLIME: case PUFFER: {
        // The second frame flattens the body: the sides go out by 12 percent of the width and the
        // top comes down by 12 percent of the height, while the base stays on the ground. At h 50
        // the top moves from 12 to 18. Eyes and highlight use the same value so that they sink
        // along with the body.
        double squash = f ? 0.12 : 0;
        p.FillEllipse((int)(2 - w * squash), (int)(h * (0.25 + squash)), (int)(w - 2 + w * squash), h, body);
        p.FillEllipse((int)(w * 0.2), (int)(h * (0.32 + squash)), (int)(w * 0.5), (int)(h * 0.55), Shade(body, 1.3));
        if (c.family == PUFFER)
            for (int k = 0; k < 8; k++) {
                // Eight spines, 45 degrees apart, start inside the body and end near the edge of
                // the picture, so their inner ends leave no gap.
                double a = k * kPi / 4;
                p.Line(cx + cos(a) * w * 0.35, cy + 3 + sin(a) * h * 0.3, cx + cos(a) * w * 0.5, cy + 3 + sin(a) * h * 0.45, 2, c.accent);
            }
        Eye(p, w * 0.3, h * (0.55 + squash), std::max(2.0, w / 10.0), alert);
        Eye(p, w * 0.55, h * (0.55 + squash), std::max(2.0, w / 10.0), alert);
        break;
    }
    case FROG: case BEETLE: case CRAWLER: case BOAR: {
        if (c.family == CRAWLER) {
            // Four round segments are drawn from the tail to the head, each over the one behind
            // it, and get darker towards the tail. Frame 0 lifts segments 0 and 2 by two pixels
            // and frame 1 lifts 1 and 3, which makes the crawl. The break below skips the legs and
            // the body of the other families.
            for (int k = 3; k >= 0; k--) p.FillCircle(w * 0.25 + k * w * 0.17, h * 0.6 - (k % 2 == (int)f ? 2 : 0), h * 0.32, Shade(body, 1 - k * 0.06));
            Eye(p, w * 0.2, h * 0.5, 2.5, alert);
            break;
        }
        for (int k = 0; k < 2; k++) {   // legs
            // The two signs move the legs in opposite directions: three pixels towards each other
            // in frame 0 and three apart in frame 1.
            double lx = w * (0.3 + 0.35 * k) + (f ? 3 : -3) * (k ? 1 : -1);
            p.Line(lx, h * 0.6, lx - 3, h - 2, 3, Shade(body, 0.6));
        }
        double top = c.family == BOAR ? h * 0.15 : h * 0.25;
        // Applies to the plain boar in variant 0 and not to the charger, which shares the family
        // but has no sleeping pose. Tusk, ear and eye are placed from top and go down with it.
        if (type == ENEMY_BOAR && variant == 0) top = h * 0.35;   // asleep, low
        p.FillEllipse(3, (int)top, w - 3, h - 5, body);
        if (c.family == BEETLE) {
            p.Line(w * 0.55, top + 2, w * 0.55, h - 6, 2, Shade(body, 0.6));
            for (int k = 0; k < 3; k++) p.FillCircle(w * (0.6 + 0.1 * k), top + 8 + k * 4, 2.5, c.accent);
        }
        if (c.family == FROG) p.FillEllipse(6, (int)(h * 0.55), w - 8, h - 5, c.accent);
        if (c.family == BOAR) {
            p.FillPolygon({4, top + 8, 0, top + 16, 8, top + 16}, c.accent);   // tusk
            p.FillCircle(w * 0.7, top + 2, 5, Shade(body, 0.7));                // ear
        }
        if (type == ENEMY_BOAR && variant == 0) {   // asleep
            p.Line(w * 0.2, top + 8, w * 0.32, top + 8, 2, kInk);
            // These three strokes, across, slanting back and across again, form a small Z above
            // the sleeper; the line before them is the shut eye.
            p.Line(w * 0.6, 3, w * 0.72, 3, 1.5, kWhite);
            p.Line(w * 0.72, 3, w * 0.6, 9, 1.5, kWhite);
            p.Line(w * 0.6, 9, w * 0.72, 9, 1.5, kWhite);
        } else {
            // Reached by all awake animals of this group. The charger has its brow in each
            // variant, the others when alert.
            Eye(p, w * 0.25, top + 7, c.family == FROG ? 4 : 3, alert || type == ENEMY_CHARGER);
        }
        if (type == ENEMY_CHARGER && variant == 2)
            for (int i = 0; i < 3; i++) p.Line(w - 8, h * 0.3 + i * 6, w - 1, h * 0.3 + i * 6, 1.5, kWhite);
        break;
    }
    case MUSHROOM: case FLOWER: {
        if (c.family == MUSHROOM) {
            p.FillRect((int)(cx - w * 0.18), (int)(h * 0.45), (int)(cx + w * 0.18), h - 2, c.accent);
            // The cap is drawn after the stalk and hides its upper end. Cap and spots move down
            // together by two pixels in the second frame while stalk and eyes stand still; leaving
            // f out of one of them would make the spots slide.
            p.FillEllipse(1, (int)(h * 0.08 + f * 2), w - 1, (int)(h * 0.62 + f * 2), body);
            for (int k = 0; k < 3; k++) p.FillCircle(w * (0.25 + 0.25 * k), h * (0.25 + 0.06 * (k % 2)) + f * 2, w * 0.07, c.accent);
            Eye(p, cx - 4, h * 0.7, 2.5, alert);
            Eye(p, cx + 3, h * 0.7, 2.5, alert);
        } else {
            p.Line(cx, h * 0.5, cx, h - 1, 4, c.accent);
            p.FillEllipse((int)(cx - 10), (int)(h * 0.65), (int)(cx - 1), (int)(h * 0.8), c.accent);
            // How far the petals stand from the heart: fully when alert, otherwise 0.6 and 0.8 in
            // turn, so the bloom breathes. On a picture 40 wide their centres are 12, 7.2 or 9.6
            // pixels out.
            double open = alert ? 1.0 : 0.6 + 0.2 * f;
            for (int k = 0; k < 6; k++) {
                double a = k * kPi / 3 + f * 0.3;
                p.FillCircle(cx + cos(a) * w * 0.3 * open, h * 0.32 + sin(a) * w * 0.3 * open, w * 0.16, body);
            }
            p.FillCircle(cx, h * 0.32, w * 0.17, Rgb(250, 220, 90));
            p.FillCircle(cx - 3, h * 0.34, w * 0.07, kInk);
        }
        break;
    }
    case BAT: case BIRD: case BEE: case FISH: {
        // Plus one raises the wing and minus one lowers it, since it is subtracted from y. The
        // fish uses the same sign to move its fin.
        double wingUp = f ? -1 : 1;
        if (c.family == BAT) {
            // Both wings come from one list of points mirrored by side. The tip alone depends on
            // wingUp, so it swings from above the body to below it while the root stays on the
            // body.
            for (int side : {-1, 1})
                p.FillPolygon({cx, cy, cx + side * w * 0.48, cy - wingUp * h * 0.35, cx + side * w * 0.35, cy + h * 0.1,
                               cx + side * w * 0.2, cy + h * 0.15},
                              Shade(body, 0.8));
            p.FillCircle(cx, cy + 2, std::min(w, h) * 0.28, body);
            p.FillPolygon({cx - 5, cy - 5, cx - 3, cy - 11, cx - 1, cy - 5}, body);
            p.FillPolygon({cx + 1, cy - 5, cx + 3, cy - 11, cx + 5, cy - 5}, body);
            Eye(p, cx - 3, cy + 1, 2, true, Rgb(200, 30, 30));
        } else if (c.family == BEE) {
            // The wing is painted before the body, which covers its lower edge. Its top lies 13 or
            // 7 pixels above the centre, so the wing seems to stretch and shrink.
            p.FillEllipse((int)(cx - 4), (int)(cy - 10 - 3 * wingUp), (int)(cx + 6), (int)(cy - 1), Rgb(230, 240, 250));
            p.FillEllipse(1, (int)(cy - 5), w - 1, (int)(cy + 7), body);
            for (int k = 0; k < 3; k++) p.FillRect((int)(w * 0.35 + k * 4), (int)(cy - 4), (int)(w * 0.35 + k * 4 + 2), (int)(cy + 6), c.accent);
            p.FillPolygon({(double)w - 2, cy, (double)w + 2, cy + 2, (double)w - 2, cy + 4}, c.accent);
            p.FillCircle(4, cy - 1, 1.5, kInk);
        } else if (c.family == FISH) {
            p.FillEllipse(2, (int)(cy - h * 0.3), (int)(w * 0.8), (int)(cy + h * 0.3), body);
            p.FillPolygon({w * 0.75, cy, (double)w - 1, cy - h * 0.35, (double)w - 1, cy + h * 0.35}, c.accent);
            p.FillPolygon({w * 0.35, cy - 2, w * 0.55, cy - h * 0.5 - wingUp * 3, w * 0.6, cy}, Shade(c.accent, 1.2));
            Eye(p, w * 0.2, cy - 2, 2.5, alert);
        } else {
            // What is left here is the bird. The wing is drawn over the body and its tip moves by
            // 45 percent of the height; the diver keeps an angry brow even when it is not alert.
            p.FillEllipse(4, (int)(cy - h * 0.28), (int)(w * 0.85), (int)(cy + h * 0.3), body);
            p.FillPolygon({4, cy - 2, -2, cy + 1, 4, cy + 3}, c.accent);   // beak
            p.FillPolygon({w * 0.75, cy, (double)w - 1, cy - 4, (double)w - 1, cy + 5}, Shade(body, 0.7));
            p.FillPolygon({w * 0.35, cy - 2, w * 0.6, cy - 2 - wingUp * h * 0.45, w * 0.7, cy}, Shade(body, 1.25));
            Eye(p, w * 0.22, cy - 3, 2.2, alert || type == ENEMY_DIVER);
        }
        break;
    }
    case ROCK: case BALL: case BOMB: case SPORE: case POD: case ORB: case STAR: {
        // A circle that fits the shorter side with a small margin, so a box that is not square
        // still gives a round shape.
        double r = std::min(w, h) * 0.45;
        if (c.family == STAR) {
            // Leaving here keeps the picture entirely in the key colour. The test in front of the
            // last OutlineShape names the same case, and the two should be changed together.
            if (type == ENEMY_RING_STAR && variant == 0) break;   // the ring's anchor is a point, not a picture
            std::vector<double> pts;
            for (int k = 0; k < 10; k++) {
                // Ten corners 36 degrees apart, alternately on the full radius and on 0.45 of it,
                // make a five-pointed star. The first corner points straight up, and the second
                // frame turns the star by 0.2 radians.
                double a = -kPi / 2 + k * kPi / 5 + f * 0.2, rr = k % 2 ? r * 0.45 : r;
                pts.push_back(cx + cos(a) * rr), pts.push_back(cy + sin(a) * rr);
            }
            p.FillPolygon(pts, body);
            p.FillCircle(cx, cy, r * 0.3, c.accent);
            if (type == ENEMY_FALLING_STAR && variant == 1) p.FillCircle(cx, cy, r * 0.2, Rgb(250, 60, 60));
            break;
        }
        if (c.family == ORB || c.family == SPORE) {
            p.FillCircle(cx, cy, r, Shade(body, 0.8));
            p.FillCircle(cx, cy, r * 0.75, body);
            p.FillCircle(cx - r * 0.3, cy - r * 0.3, r * 0.3, Shade(body, 1.5));
            if (c.family == ORB)
                for (int k = 0; k < 4; k++) {
                    // Four short marks across the rim, from 0.9 to 1.1 of the radius. The second
                    // frame turns them by 45 degrees, half their spacing, so they seem to circle
                    // evenly.
                    double a = k * kPi / 2 + f * kPi / 4;
                    p.Line(cx + cos(a) * r * 0.9, cy + sin(a) * r * 0.9, cx + cos(a) * r * 1.1, cy + sin(a) * r * 1.1, 2, c.accent);
                }
            break;
        }
        // Rock, ball, bomb and pod share this sphere with its highlight at the upper left; the
        // tests below add what sets them apart.
        p.FillCircle(cx, cy, r, body);
        p.FillCircle(cx - r * 0.3, cy - r * 0.35, r * 0.35, Shade(body, 1.4));
        if (c.family == BOMB) {
            p.Line(cx + r * 0.5, cy - r * 0.7, cx + r * 0.8, cy - r * 1.1, 2, Rgb(150, 120, 90));
            p.FillCircle(cx + r * 0.85, cy - r * 1.1, 2 + f, c.accent);
        }
        if (c.family == ROCK && type == ENEMY_BOULDER) {   // a boulder that walks
            Eye(p, cx - r * 0.35, cy, 3, alert);
            Eye(p, cx + r * 0.15, cy, 3, alert);
        }
        // Four dots at -0.6, -0.2, 0.2 and 0.6 of the radius, alternately above and below the
        // middle, form a zigzag.
        if (c.family == POD)
            for (int k = 0; k < 4; k++) p.FillCircle(cx + (k - 1.5) * r * 0.4, cy + r * 0.2 * (k % 2 ? 1 : -1), 2.5, c.accent);
        if (c.family == BALL && type == ENEMY_BOUNCER)
            for (int k = 0; k < 8; k++) {
                // Eight small teeth around the rim. The turn of the second frame is half the
                // distance between two teeth, which lets two frames look like steady spinning in
                // either direction.
                double a = k * kPi / 4 + f * kPi / 8;
                p.FillPolygon({cx + cos(a) * r * 0.8, cy + sin(a) * r * 0.8, cx + cos(a + 0.2) * r * 0.85, cy + sin(a + 0.2) * r * 0.85,
                               cx + cos(a + 0.1) * r * 1.1, cy + sin(a + 0.1) * r * 1.1}, c.accent);
            }
        break;
    }
    case EYE: {
        double r = std::min(w, h) * 0.42;
        // The stalk goes down first so that the eyeball covers its top. This type's eyeball is
        // raised by four pixels, and the same correction stands in the circles for iris, pupil and
        // glint; they have to agree or the eye falls apart.
        if (type == ENEMY_STARER) p.FillRect((int)(cx - 3), (int)cy, (int)(cx + 3), h, Rgb(90, 120, 80));
        p.FillCircle(cx, cy - (type == ENEMY_STARER ? 4 : 0) + f, r, body);
        // The gaze shows the variant: to the front in variant 1, to the back in variant 2, and
        // slightly to the front otherwise.
        double look = variant == 1 ? -r * 0.4 : variant == 2 ? r * 0.4 : -r * 0.2;
        p.FillCircle(cx + look, cy - (type == ENEMY_STARER ? 4 : 0) + f, r * 0.5, c.accent);
        p.FillCircle(cx + look, cy - (type == ENEMY_STARER ? 4 : 0) + f, r * 0.25, kInk);
        p.FillCircle(cx + look - r * 0.15, cy - (type == ENEMY_STARER ? 4 : 0) - r * 0.2 + f, r * 0.1, kWhite);
        for (int k = 0; k < 3; k++) p.Line(cx - r * 0.6 + k * r * 0.5, cy - r * 0.7 + f, cx - r * 0.5 + k * r * 0.5, cy - r * 0.4 + f,
                                           1, Rgb(220, 80, 80));
        break;
    }
    case GHOST: case JELLY: case SPIRIT: {
        if (c.family == SPIRIT) {
            for (int k = 0; k < 3; k++) {
                // Three puffs about 120 degrees apart around the centre; 2.1 radians is close to a
                // third of a turn. The second frame turns them by 0.8, and their growing
                // brightness makes the turn visible.
                double a = f * 0.8 + k * 2.1;
                p.FillCircle(cx + cos(a) * w * 0.22, cy + sin(a) * h * 0.2, h * 0.25, Shade(body, 0.9 + k * 0.1));
            }
            p.Line(w * 0.1, cy, w * 0.4, cy - 4, 2, kWhite);
            Eye(p, cx - 4, cy - 2, 2.5, alert);
            break;
        }
        p.FillEllipse(2, 1, w - 2, (int)(h * 0.75), body);
        for (int k = 0; k < 4; k++) {   // wavy hem or tentacles
            // Four positions spread evenly from 4 pixels inside the left edge to 4 inside the
            // right. The jelly hangs a tentacle from each, bending left and right in turn; the
            // others get a round lobe, every second one three pixels lower. The frame swaps which
            // ones are which, so the hem ripples.
            double x = 4 + k * (w - 8) / 3.0;
            if (c.family == JELLY) p.Line(x, h * 0.6, x + (k % 2 == (int)f ? 3 : -3), h - 1, 2, c.accent);
            else p.FillCircle(x, h * 0.72 + ((k + (int)f) % 2) * 3, w * 0.14, body);
        }
        if (c.family == GHOST) {
            Eye(p, w * 0.32, h * 0.35, 3, alert || type == ENEMY_PHANTOM, c.accent);
            p.FillEllipse((int)(w * 0.22), (int)(h * 0.52), (int)(w * 0.38), (int)(h * 0.62), kInk);
        } else {
            p.FillEllipse(6, 4, (int)(w * 0.5), (int)(h * 0.3), Shade(body, 1.3));
        }
        break;
    }
    case CLOUD: {
        // Four puffs form the top and every second one is higher. The rectangle that follows fills
        // the gaps below them and gives the cloud its flat base.
        for (int k = 0; k < 4; k++) p.FillCircle(w * (0.2 + 0.2 * k), cy - (k % 2) * 4 + f, h * 0.32, body);
        p.FillRect(4, (int)cy, w - 4, h - 4, body);
        Eye(p, w * 0.3, cy + 1, 2.5, alert);
        Eye(p, w * 0.45, cy + 1, 2.5, alert);
        p.FillEllipse((int)(w * 0.3), (int)(cy + 7), (int)(w * 0.45), (int)(cy + 11), c.accent);
        break;
    }
    case CANNON: case TURRET: case TOTEM: case VENT: case VOLCANO: case HIVE: {
        if (c.family == CANNON) {
            p.FillRect(2, (int)(h * 0.3), (int)(w * 0.8), (int)(h * 0.6), body);
            p.FillRect(0, (int)(h * 0.26), 6, (int)(h * 0.64), Shade(body, 0.7));
            p.FillCircle(w * 0.6, h * 0.78, h * 0.2, c.accent);
            p.FillCircle(w * 0.6, h * 0.78, h * 0.08, kInk);
            // The second frame adds the muzzle flash at the left end, where the mouth of the
            // barrel is.
            if (f) p.FillCircle(1, h * 0.45, 4, Rgb(250, 200, 80));
        } else if (c.family == TURRET) {
            p.FillRect(4, (int)(h * 0.6), w - 4, h, Shade(body, 0.8));
            p.FillEllipse(4, (int)(h * 0.2), w - 4, (int)(h * 0.85), body);
            int barrels = type == ENEMY_FIRE_TURRET ? 3 : type == ENEMY_TURRET ? 2 : 1;
            for (int k = 0; k < barrels; k++) {
                // Integer division centres the barrels, seven pixels apart: three give the offsets
                // -1, 0 and 1, two give -1 and 0, and one gives 0. They are drawn over the dome
                // and reach from the left edge to its middle.
                int y = (int)(h * 0.38) + (k - barrels / 2) * 7;
                p.FillRect(0, y, (int)(w * 0.5), y + 5, Shade(body, 0.6));
            }
            // The lamp is bright while alert and in every second frame otherwise, so an idle
            // turret blinks.
            p.FillCircle(w * 0.6, h * 0.42, 4, alert || f ? c.accent : Shade(c.accent, 0.6));
        } else if (c.family == TOTEM) {
            for (int k = 0; k < 2; k++) {
                // Two equal blocks on top of each other, the lower one darker. The face of each is
                // placed from the edges of its block, so y0 is the one thing that moves it.
                int y0 = (int)(k * h / 2.0);
                p.FillRect(4, y0 + 1, w - 4, y0 + h / 2 - 1, Shade(body, 1 - k * 0.15));
                p.FillRect(8, y0 + 6, 14, y0 + 10, c.accent);
                p.FillRect(w - 14, y0 + 6, w - 8, y0 + 10, c.accent);
                p.FillRect(10, y0 + h / 2 - 8, w - 10, y0 + h / 2 - 5, kInk);
            }
            if (f) p.FillPolygon({0, cy - 4, -4, cy, 0, cy + 4}, c.accent);
        } else if (c.family == VENT) {
            p.FillRect(2, (int)(h * 0.4), w - 2, h, body);
            for (int x = 6; x < w - 4; x += 6) p.FillRect(x, (int)(h * 0.45), x + 3, h - 3, Shade(body, 0.6));
            // Three puffs above the grille, the middle one three pixels higher. In the second
            // frame they rise by four pixels.
            for (int k = 0; k < 3; k++) p.FillCircle(cx + (k - 1) * 8, h * 0.3 - f * 4 - k % 2 * 3, 4, c.accent);
        } else if (c.family == VOLCANO) {
            p.FillPolygon({0, (double)h, w * 0.3, h * 0.2, w * 0.7, h * 0.2, (double)w, (double)h}, body);
            p.FillEllipse((int)(w * 0.3), (int)(h * 0.12), (int)(w * 0.7), (int)(h * 0.32), c.accent);
            // The glowing blob leaves the crater in the second frame, three pixels up. The
            // crater's ellipse is drawn after the cone so that it covers the flat top.
            p.FillCircle(cx, h * 0.1 - f * 3, 4, Rgb(250, 230, 120));
        } else {
            p.FillEllipse(2, 2, w - 2, h - 2, body);
            // Four bands a quarter of the inner height apart: a hive 52 high has them at 8, 18, 28
            // and 38. The entrance is painted last, over the bands.
            for (int k = 0; k < 4; k++) p.FillRect(4, 8 + k * (h - 12) / 4, w - 4, 10 + k * (h - 12) / 4, Shade(body, 0.75));
            p.FillEllipse((int)(cx - 6), (int)(cy + 2), (int)(cx + 6), (int)(cy + 12), c.accent);
        }
        break;
    }
    case DRONE: case BLIMP: {
        if (c.family == BLIMP) {
            p.FillEllipse(1, 1, w - 1, (int)(h * 0.65), body);
            p.FillRect((int)(w * 0.2), (int)(h * 0.12), (int)(w * 0.8), (int)(h * 0.2), Shade(body, 1.3));
            p.FillRect((int)(w * 0.35), (int)(h * 0.7), (int)(w * 0.65), h - 1, c.accent);
            p.Line(w * 0.4, h * 0.6, w * 0.4, h * 0.72, 1, kInk);
            p.Line(w * 0.6, h * 0.6, w * 0.6, h * 0.72, 1, kInk);
            p.FillPolygon({(double)w - 2, h * 0.3, (double)w + 3, h * 0.15 + f * 4, (double)w + 3, h * 0.45}, Shade(body, 0.7));
        } else {
            p.FillEllipse(2, (int)(h * 0.3), w - 2, (int)(h * 0.8), body);
            p.FillEllipse((int)(w * 0.25), (int)(h * 0.42), (int)(w * 0.55), (int)(h * 0.66), c.accent);
            p.FillCircle(w * 0.38, h * 0.54, 2.5, kInk);
            // Half the length of the rotor. Long in one frame and short in the other, it looks
            // like a blade seen while turning.
            double blade = f ? w * 0.4 : w * 0.15;
            p.Line(cx - blade, h * 0.12, cx + blade, h * 0.12, 2, Rgb(200, 200, 210));
            p.Line(cx, h * 0.14, cx, h * 0.32, 2, Shade(body, 0.6));
            if (type == ENEMY_DRONE || type == ENEMY_CARRIER)
                p.FillRect(0, (int)(h * 0.55), (int)(w * 0.3), (int)(h * 0.68), Shade(body, 0.5));
        }
        break;
    }
    case SWITCH: {
        bool on = variant == 1;
        // The switched state shows as the accent colour in place of the body colour. The facet
        // below covers the right half in a brighter tone of the same colour, so it follows the
        // state by itself.
        Colour crystal = on ? c.accent : body;
        p.FillRect(4, h - 10, w - 4, h, Rgb(90, 90, 100));
        p.FillPolygon({cx, 2.0 + f, cx + w * 0.4, h * 0.45, cx, h - 10.0, cx - w * 0.4, h * 0.45}, crystal);
        p.FillPolygon({cx, 2.0 + f, cx + w * 0.15, h * 0.45, cx, h - 10.0}, Shade(crystal, 1.3));
        break;
    }
    case BARRIER: {
        // The test is the reverse of the one for the switch: here variant 1 is the state without
        // the beam, and the others have it.
        bool on = variant != 1;
        p.FillRect((int)(cx - 8), 0, (int)(cx + 8), 10, c.accent);
        p.FillRect((int)(cx - 8), h - 10, (int)(cx + 8), h, c.accent);
        if (on) {
            p.FillRect((int)(cx - 4), 10, (int)(cx + 4), h - 10, Mix(body, kWhite, f * 0.4));
            p.FillRect((int)(cx - 1), 10, (int)(cx + 1), h - 10, kWhite);
        } else {
            // Without the beam its path stays marked by short dashes, four pixels in every ten,
            // between the two end pieces.
            for (int y = 12; y < h - 12; y += 10) p.FillRect((int)(cx - 1), y, (int)(cx + 1), y + 4, Shade(body, 0.6));
        }
        break;
    }
    case BUTTON:
        p.FillRect(2, h - 6, w - 2, h, c.accent);
        // The cap sinks by two pixels in the second frame while its lower edge stays, so it looks
        // pushed into the base.
        p.FillEllipse(8, (int)(2 + f * 2), w - 8, h - 2, body);
        break;
    case SPRING: {
        p.FillRect(4, h - 4, w - 4, h, c.accent);
        // The coils are 3.5 pixels apart and move to 70 percent of that, 2.45, in the second
        // frame, while the plate below comes down by three pixels, so the spring is seen to
        // compress.
        for (int k = 0; k < 3; k++) p.Line(10, h - 5 - k * 3.5 * (1 - f * 0.3), w - 10, h - 7 - k * 3.5 * (1 - f * 0.3), 2, c.accent);
        p.FillRect(4, (int)(f * 3), w - 4, 5 + (int)(f * 3), body);
        break;
    }
    default:
        break;
    }
    // Done once for all families, which is why the cases do not outline themselves. The barrier
    // goes without a rim so that its thin beam stays bright to the edge.
    if (c.family != BARRIER && !(type == ENEMY_RING_STAR && variant == 0)) p.OutlineShape(kInk);
    return p;
}

// The size of a creature's picture: a little larger than its hit box, never below 16.
void CreatureSize(int type, const VariantRow& v, int* w, int* h) {
    *w = std::max(16, v.w + 8);
    *h = std::max(16, v.h + 8);
    // These two replace the size worked out from the hit box, so the width and height in their
    // rows do not affect the picture. For the others a hit box of 5 x 30 gives 16 x 38: eight is
    // added to each side and 16 is the least.
    if (type == ENEMY_RING_STAR) *w = *h = 64;
    if (type == ENEMY_BARRIER) *w = 32, *h = 160;
}

// ---- effects, items, system effects ----

void Glow(Picture& p, double cx, double cy, double r, Colour c) {
    // Three circles on top of each other, from the darker rim to the highlight at the upper left,
    // stand in for a soft light; a real fade would mix with the key colour at the edge.
    p.FillCircle(cx, cy, r, Shade(c, 0.75));
    p.FillCircle(cx, cy, r * 0.72, c);
    p.FillCircle(cx - r * 0.2, cy - r * 0.2, r * 0.35, Mix(c, kWhite, 0.7));
}

Colour BulletColour(int type) {
    // Picks a colour by the remainder of the type, so type 7 gets entry 1, the orange, and types
    // six apart look alike. The type must not be negative, and the 6 has to match the length of
    // the table.
    static const Colour kColours[] = {Rgb(250, 90, 90), Rgb(250, 170, 60), Rgb(240, 90, 220), Rgb(120, 200, 250), Rgb(250, 240, 100),
                                      Rgb(150, 250, 120)};
    return kColours[type % 6];
}

Picture PaintEffect(int type, int variant, int frame, const VariantRow& v) {
    // The size comes from the row's hit box plus six, and is at least 12 so that tiny shots remain
    // visible. Cases with a size of their own replace the picture and then must not use cx and cy,
    // which belong to this first one.
    int w = std::max(12, v.w + 6), h = std::max(12, v.h + 6);
    // Unlike in PaintCreature the frame is not reduced to 0 or 1 here, so effects with more frames
    // keep turning or drifting from one to the next.
    const double f = frame;
    Picture p(w, h, kKey);
    const double cx = w / 2.0, cy = h / 2.0;
    switch (type) {
    case EFFECT_SHOT: case EFFECT_WAVE: case EFFECT_OPTION_SHOT: case EFFECT_STAR_SHOT: {   // the players' shots, stronger by level
        Colour c = type == EFFECT_SHOT ? Rgb(120, 200, 250) : type == EFFECT_WAVE ? Rgb(220, 80, 160)
                 : type == EFFECT_OPTION_SHOT ? Rgb(250, 230, 120) : Rgb(250, 120, 220);
        // Each level adds 18 percent and one white streak. At variant 2 a width of 30 grows to 40,
        // plus 4 for the margin. The vertical middle is worked out again from the new picture,
        // because cy still refers to the old size.
        double grow = 1 + variant * 0.18;
        p = Picture((int)(w * grow) + 4, (int)(h * grow) + 4, kKey);
        double pcy = p.height / 2.0;
        p.FillEllipse(2, (int)(pcy - h * grow * 0.4), p.width - 2, (int)(pcy + h * grow * 0.4), Shade(c, 0.8));
        p.FillEllipse(4, (int)(pcy - h * grow * 0.25), (int)(p.width * 0.7), (int)(pcy + h * grow * 0.25), Mix(c, kWhite, 0.6));
        for (int k = 0; k < variant; k++) p.Line(p.width - 2, pcy - 3 + k * 3, p.width * 0.6, pcy - 3 + k * 3, 1, kWhite);
        (void)f;
        return p;
    }
    case EFFECT_PICKUP: {   // pickups: a gem that turns
        Colour c = variant == 0 ? Rgb(250, 210, 60) : Rgb(100, 220, 250);
        // The gem is narrower in the second frame, 0.2 of the width in place of 0.38 to each side,
        // which reads as a turn around its upright axis.
        double half = frame ? w * 0.2 : w * 0.38;
        p.FillPolygon({cx, 1, cx + half, cy, cx, (double)h - 1, cx - half, cy}, c);
        p.FillPolygon({cx, 1, cx + half * 0.4, cy, cx, (double)h - 1}, Mix(c, kWhite, 0.5));
        p.OutlineShape(Shade(c, 0.45));
        return p;
    }
    case EFFECT_GOAL: {   // the goal: a gate of light into the area's inner part
        p = Picture(96, 144, kKey);
        p.FillRect(4, 20, 20, 144, Rgb(150, 140, 170));
        p.FillRect(76, 20, 92, 144, Rgb(150, 140, 170));
        p.FillEllipse(0, 0, 96, 48, Rgb(170, 160, 190));
        for (int y = 24; y < 144; y++)
            for (int x = 20; x < 76; x++) {
                // The doorway is filled pixel by pixel with a noise pattern between two violet
                // tones. Adding 12 rows per frame makes the pattern drift upwards. The ellipse
                // that follows closes the arch over its top edge.
                double n = Noise(x / 8.0, (y + f * 12) / 10.0, 12, 0);
                p.Set(x, y, Mix(Rgb(120, 80, 250), Rgb(230, 220, 255), n));
            }
        p.FillEllipse(20, 14, 76, 40, Rgb(200, 190, 250));
        p.FillCircle(48, 12, 7, Rgb(250, 220, 100));
        p.OutlineShape(kInk);
        return p;
    }
    case EFFECT_SHIELD: case EFFECT_HALO: {   // shields: a ring of light
        Colour c = type == EFFECT_SHIELD ? Rgb(120, 220, 250) : Rgb(230, 90, 140);
        for (int k = 0; k < 3; k++) {
            double r = w / 2.0 - 2 - k;
            for (int a = 0; a < 360; a += 2) {
                double rad = a * kPi / 180;
                // The ring is cut into sectors of 20 degrees and every third one is left out. The
                // frame moves the gaps: frame 0 skips 0 to 19 degrees and frame 1 skips 40 to 59,
                // and so on round the circle, so the ring seems to turn.
                if ((a / 20 + frame) % 3 == 0) continue;
                p.Set((int)(cx + cos(rad) * r), (int)(cy + sin(rad) * r), Mix(c, kWhite, k * 0.3));
            }
        }
        return p;
    }
    case EFFECT_GATHERING_POINT: case EFFECT_GLINT: {   // the stage intro's gathering point and the charge glint: a swirl
        for (int k = 0; k < 40; k++) {
            // Forty dots half a radian apart, each a little further out than the last, from the
            // centre to two pixels short of the edge. The frame turns the whole spiral by 0.7
            // radians.
            double a = k * 0.5 + f * 0.7, r = k * (std::min(w, h) / 2.0 - 2) / 40.0;
            p.FillCircle(cx + cos(a) * r, cy + sin(a) * r, 2, Mix(Rgb(250, 230, 120), kWhite, k / 40.0));
        }
        return p;
    }
    case EFFECT_DARK_WALL: {   // the edge of the dark that falls back
        p = Picture(48, 720, kKey);
        for (int y = 0; y < 720; y++)
            for (int x = 0; x < 48; x++) {
                double t = x / 47.0, n = Noise(x / 4.0, (y + f * 30) / 20.0, 50, 0);
                // Decides how far the dark reaches in each row. With noise 0 it ends where t is
                // about 0.32, near column 15, and with noise 1 at 0.75, near column 35; the left
                // part stays solid and the right edge is ragged. Rows shift by 30 per frame, so
                // the edge seems to flow upwards.
                if (t * 1.4 - n * 0.6 < 0.45) p.Set(x, y, Mix(Rgb(10, 10, 20), Rgb(120, 90, 200), t + n * 0.3));
            }
        return p;
    }
    case EFFECT_UPDRAUGHT: {   // a downdraft column
        // A tall column of fixed size. Noise above 0.45 becomes a streak and the rest stays
        // transparent. Subtracting 40 rows per frame moves the streaks downwards, and the
        // brightness repeats every 40 rows, so it stays in step with them.
        p = Picture(40, 320, kKey);
        for (int y = 0; y < 320; y++)
            for (int x = 4; x < 36; x++)
                if (Noise(x / 5.0, (y - f * 40) / 30.0, 35, 0) > 0.45) p.Set(x, y, Mix(Rgb(150, 200, 250), kWhite, (y % 40) / 60.0));
        return p;
    }
    case EFFECT_CATCHING_FIELD: case EFFECT_SNARE: case EFFECT_FROST: case EFFECT_CAGE: {   // catching wind, a trap's web, frost, the hold
        Colour c = type == EFFECT_CATCHING_FIELD ? Rgb(180, 240, 220) : type == EFFECT_SNARE ? Rgb(220, 220, 230)
                 : type == EFFECT_FROST ? Rgb(160, 220, 250) : Rgb(230, 200, 120);
        for (int k = 0; k < 6; k++) {
            double a = k * kPi / 3 + f * 0.4;
            p.Line(cx, cy, cx + cos(a) * w * 0.45, cy + sin(a) * h * 0.45, 2, c);
        }
        // Rings seven pixels apart, starting at 6, dotted every six degrees, lie over the six
        // spokes. With a shorter side of 40 there are two, at 6 and 13. The rings do not turn with
        // the frame, the spokes do.
        for (int r = 6; r < std::min(w, h) / 2; r += 7)
            for (int a = 0; a < 360; a += 6) p.Set((int)(cx + cos(a * kPi / 180) * r), (int)(cy + sin(a * kPi / 180) * r), c);
        return p;
    }
    case EFFECT_POSE_FIRST: case EFFECT_POSE_SECOND: case EFFECT_SLASH:
    case EFFECT_DASH_SLASH: case EFFECT_SLASH_WAVE: case EFFECT_FLYING_BLADE: {   // slashes and blade arcs
        bool blade = type == EFFECT_DASH_SLASH || type == EFFECT_SLASH_WAVE || type == EFFECT_FLYING_BLADE;
        Colour c = blade ? Rgb(250, 120, 140) : Rgb(250, 250, 220);
        for (int k = 0; k < 3; k++) {
            double r = std::min(w, h) * (0.45 - k * 0.06);
            for (int a = 100; a < 260; a += 2) {
                // The arc covers 100 to 258 degrees, the left side of the circle, so it bulges the
                // way the sprite faces. Each frame turns it by 20 degrees. The three passes lie
                // closer to the centre one after the other and get thinner.
                double rad = (a + f * 20) * kPi / 180;
                p.FillCircle(cx + cos(rad) * r, cy + sin(rad) * r * 0.8, 2.5 - k * 0.6, Mix(c, kWhite, k * 0.3));
            }
        }
        return p;
    }
    case EFFECT_PUFF: case EFFECT_SMOKE: case EFFECT_BLAST: case EFFECT_DASH_DUST: case EFFECT_AIMED_BOLT:
    case EFFECT_SPARKLE: case EFFECT_GLINT_SPARK: case EFFECT_FRAGMENT: case EFFECT_SHARD: case EFFECT_BOMB_SPARK: {   // puffs and sparks
        Colour c = type == EFFECT_BLAST ? Rgb(250, 140, 60) : type == EFFECT_SMOKE ? Rgb(250, 230, 120)
                 : type == EFFECT_FRAGMENT ? Rgb(150, 120, 90) : type == EFFECT_AIMED_BOLT ? Rgb(140, 220, 250)
                 : Rgb(240, 240, 250);
        int n = type == EFFECT_BLAST ? 9 : 5;
        for (int k = 0; k < n; k++) {
            // A hash of type, puff and frame scatters the puffs, with no random state to keep. The
            // remainder by 360 gives the angle and higher bits the distance, from 0.15 to just
            // under 0.4 of the shorter side.
            uint32_t hh = Hash(type, k, frame);
            double a = (hh % 360) * kPi / 180, r = std::min(w, h) * (0.15 + (hh >> 10) % 100 / 400.0);
            p.FillCircle(cx + cos(a) * r, cy + sin(a) * r, std::min(w, h) * (0.18 + f * 0.05), Mix(c, kWhite, (k % 3) * 0.25));
        }
        return p;
    }
    case EFFECT_BLIMP_BOMB: case EFFECT_FIREBALL: {   // bombs
        Glow(p, cx, cy + 1, std::min(w, h) * 0.42, Rgb(70, 60, 70));
        p.FillCircle(cx + w * 0.25, cy - h * 0.35, 2 + f, Rgb(250, 200, 60));
        p.OutlineShape(kInk);
        return p;
    }
    case EFFECT_RAINDROP: case EFFECT_AIRSHIP_DROP: {   // drops
        p.FillEllipse((int)(cx - w * 0.3), (int)(cy - h * 0.2), (int)(cx + w * 0.3), (int)(cy + h * 0.45), Rgb(120, 200, 250));
        // The triangle shares its base with the widest part of the ellipse and its tip is at the
        // top, which together make a falling drop. The rim comes after both, so no line separates
        // them.
        p.FillPolygon({cx - w * 0.25, cy, cx, 1.0, cx + w * 0.25, cy}, Rgb(120, 200, 250));
        p.OutlineShape(Rgb(40, 80, 140));
        return p;
    }
    case EFFECT_OPTION: case EFFECT_AURA: {   // the special attack's companions and aura
        Colour c = type == EFFECT_OPTION ? Rgb(250, 220, 120) : Rgb(230, 100, 200);
        Glow(p, cx, cy, std::min(w, h) * 0.35 + f * 2, c);
        p.OutlineShape(Shade(c, 0.5));
        return p;
    }
    case EFFECT_GUST: case EFFECT_ICE_SHOT:
    case EFFECT_HOPPING_SHOT_REST: case EFFECT_HOPPING_SHOT: {   // push waves and hopping shots: crescents
        Colour c = BulletColour(type);
        p.FillCircle(cx, cy, std::min(w, h) * 0.45, c);
        // A second circle in the key colour, moved to the right, cuts the first one into a
        // crescent that bulges to the left. The cut has to come before the rim, so that the rim
        // also follows the inner curve.
        p.FillCircle(cx + w * 0.18, cy, std::min(w, h) * 0.38, kKey);
        p.OutlineShape(Shade(c, 0.5));
        return p;
    }
    case EFFECT_SPLITTING_BULLET: case EFFECT_SPOKE_SHOT: case EFFECT_SPIRAL_SHOT:
    case EFFECT_GROWING_SHOT: case EFFECT_PINCER_SHOT: case EFFECT_BONE: {   // stars and rings of the later bosses
        // Adding the variant gives the variants of one type different colours from the same table
        // of six.
        Colour c = BulletColour(type + variant);
        std::vector<double> pts;
        double r = std::min(w, h) * 0.45;
        for (int k = 0; k < 8; k++) {
            // Eight corners, alternately on the full and on half the radius, give a star with four
            // points that turns by 0.4 radians per frame.
            double a = k * kPi / 4 + f * 0.4, rr = k % 2 ? r * 0.5 : r;
            pts.push_back(cx + cos(a) * rr), pts.push_back(cy + sin(a) * rr);
        }
        p.FillPolygon(pts, c);
        p.FillCircle(cx, cy, r * 0.3, kWhite);
        p.OutlineShape(Shade(c, 0.5));
        return p;
    }
    default: {   // bullets: glowing orbs, colour by type
        Colour c = BulletColour(type);
        // A type without a case above ends up here as a plain orb. Later frames are one pixel
        // smaller in radius, which makes it pulse.
        Glow(p, cx, cy, std::min(w, h) * 0.45 - (frame ? 1 : 0), c);
        p.OutlineShape(Shade(c, 0.45));
        return p;
    }
    }
}

Picture PaintItem(int type, int frame) {
    if (type == ITEM_TREASURE_BOX) {   // the treasure box
        Picture p(48, 40, kKey);
        p.FillRect(2, 14, 46, 38, Rgb(150, 90, 50));
        // The rounded lid is laid over the top of the box, and the metal band then covers the line
        // where they meet. Lock and keyhole follow, since they lie on the band.
        p.FillEllipse(2, 2, 46, 26, Rgb(170, 104, 58));
        p.FillRect(2, 14, 46, 18, Rgb(230, 190, 70));
        p.FillRect(20, 12, 28, 24, Rgb(230, 190, 70));
        p.FillRect(22, 16, 26, 20, kInk);
        if (frame) p.FillCircle(40, 8, 3, kWhite);
        p.OutlineShape(kInk);
        return p;
    }
    if (type == ITEM_TREASURE) {   // the treasure: a crown jewel that shines in turn
        Picture p(40, 40, kKey);
        // Three steps of brightness. A frame number above 1 keeps the palest one.
        Colour c = frame == 0 ? Rgb(250, 80, 120) : frame == 1 ? Rgb(250, 150, 180) : Rgb(255, 210, 230);
        p.FillPolygon({20, 3, 34, 16, 20, 37, 6, 16}, c);
        p.FillPolygon({20, 3, 27, 16, 20, 37}, Mix(c, kWhite, 0.4));
        p.FillRect(6, 15, 34, 17, Shade(c, 0.7));
        p.OutlineShape(kInk);
        return p;
    }
    // Any item type that is neither the box nor the treasure is drawn as this key.
    Picture p(32, 40, kKey);   // the key
    p.FillCircle(16, 10, 8, Rgb(240, 200, 60));
    // Painting in the key colour punches the hole in the bow, and the rim that follows then runs
    // around the inside of the hole as well.
    p.FillCircle(16, 10, 4, kKey);
    p.FillRect(14, 16, 18, 36, Rgb(240, 200, 60));
    p.FillRect(18, 28, 24, 31, Rgb(240, 200, 60));
    p.FillRect(18, 33, 22, 36, Rgb(240, 200, 60));
    if (frame) p.FillCircle(10, 6, 2, kWhite);
    p.OutlineShape(kInk);
    return p;
}

Picture PaintSystem(int type, int variant, int frame) {
    if (type == SYSTEM_CHEST) {   // the chest: closed, opening, open with its light
        Picture p(72, 72, kKey);
        // How far the lid is raised. Its far edge rises by the full amount and its near edge by a
        // fifth, so it tips back on its hinge: at 16, the second opening frame, the edges are at 4
        // and 32.8, against 20 and 36 when closed. The rays below are painted before the chest so
        // that they come out from behind it.
        double lid = variant == 0 ? 0 : variant == 1 ? 10 + frame * 6 : 24;
        if (variant == 2)
            for (int k = 0; k < 8; k++) {
                double a = k * kPi / 4 + frame * 0.2;
                p.Line(36, 34, 36 + cos(a) * 34, 34 + sin(a) * 34, 4, Rgb(255, 240, 150));
            }
        p.FillRect(8, 36, 64, 68, Rgb(150, 90, 50));
        p.FillRect(8, 46, 64, 50, Rgb(230, 190, 70));
        p.FillPolygon({8, 36 - lid * 0.2, 64, 36 - lid * 0.2, 60, 20 - lid, 12, 20 - lid}, Rgb(180, 110, 60));
        p.FillRect(32, 40, 40, 52, Rgb(230, 190, 70));
        p.OutlineShape(kInk);
        return p;
    }
    if (type == SYSTEM_FLASH) {   // a flash where the treasure arrives
        Picture p(64, 64, kKey);
        for (int k = 0; k < 12; k++) {
            // Twelve rays 30 degrees apart, alternately 30 and 18 long. A frame turns them by 0.26
            // radians, about half the gap between two rays.
            double a = k * kPi / 6 + frame * 0.26, r = k % 2 ? 18 : 30;
            p.Line(32, 32, 32 + cos(a) * r, 32 + sin(a) * r, 3, Rgb(255, 250, 180));
        }
        p.FillCircle(32, 32, 8, kWhite);
        return p;
    }
    if (type == SYSTEM_AURA) {   // above a player who carries nothing: a warning mark
        Picture p(24, 32, kKey);
        p.FillEllipse(2, 2, 22, 30, frame ? Rgb(250, 80, 60) : Rgb(250, 140, 60));
        p.FillRect(10, 7, 14, 19, kWhite);
        p.FillRect(10, 22, 14, 26, kWhite);
        p.OutlineShape(kInk);
        return p;
    }
    // The special attack's cut-in: the character large, centred on the bottom edge of the screen.
    Picture big = PaintPlayerPortrait(variant, 5);
    // The picture is twice as high as the portrait and its lower half stays transparent. Its
    // centre is therefore at the feet, and centring it on the bottom edge of the screen shows the
    // whole figure. At scale 5 that is 320 x 800 for a portrait of 320 x 400. Here the variant
    // selects the character, and the frame has no effect.
    Picture p(big.width, big.height * 2, kKey);
    p.Paste(big, 0, 0);
    return p;
}
}  // namespace

// Both portraits are the first frame of the standing pose, drawn by the sprites' own code, so a
// change to a character's look appears in them as well. Scale 1 gives 64 x 80 for a player and 128
// x 172 for a boss.
Picture PaintPlayerPortrait(int character, int scale) { return PaintPlayerPicture(character, 0, 0, scale); }
Picture PaintBossPortrait(int boss, int scale) { return PaintBossPicture(boss, 0, 0, scale); }

// The way into this code for sprites: the kind selects the painter, and the painter interprets
// type, variant and frame. The row is read for enemies and effects, whose pictures depend on the
// hit box; players, bosses, items and system effects have fixed sizes. The second value returned
// with the picture tells whether it stands on the ground.
SpriteFrame PaintSprite(int kind, int type, int variant, int frame, const VariantRow& v) {
    switch (kind) {
    case KIND_PLAYER: return {PaintPlayerPicture(type, variant, frame, 1), true};
    case KIND_BOSS: return {PaintBossPicture(type, variant, frame, 1), true};
    case KIND_ENEMY: {
        int w, h;
        CreatureSize(type, v, &w, &h);
        Family family = CreatureOf(type).family;
        // An enemy stands if gravity pulls it down and it collides with the ground. Balls are left
        // out although they may meet both conditions, since they roll or bounce and have no feet.
        bool standing = v.gravity > 0 && v.collide && family != BALL;
        return {PaintCreature(type, variant, frame, w, h), standing};
    }
    // Effects float around their centre; the goal is the exception, as its gate has a foot on the
    // ground.
    case KIND_EFFECT: return {PaintEffect(type, variant, frame, v), type == EFFECT_GOAL};
    case KIND_ITEM: return {PaintItem(type, frame), true};
    // System effects come here, and so does any kind without a case above.
    default: return {PaintSystem(type, variant, frame), false};
    }
}
