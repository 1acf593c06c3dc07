field look=(look (face (rgb 98. 94. 86.)) (edge (rgb 70. 56. 20.) type=outer size=1.5) (shadow (rgb 0. 0. 0. 45.) distance=4. import=face)) string="Our Wedding Day" horizontal=center vertical=center
